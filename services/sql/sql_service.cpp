/*
 * Builds the "sql" host service around a shared ConnectionRegistry. setup checks the preload
 * settings, caps the engine heap, creates the registry and opens each preloaded database on the
 * calling thread; only then does it register the commands. "load" and "close" call the registry
 * inside the command handler itself. "execute" and "select" parse their arguments there and hand a
 * task to the registry, and answer sends the reply from that database's worker. Each handler holds
 * its own copy of the registry pointer, and exit stops the registry.
 */
#include "services/sql/sql_service.h"

#include <sqlite3.h>

#include <exception>
#include <string>
#include <vector>

#include "services/sql/connection_registry.h"
#include "shell/command.h"
#include "shell/service_host.h"

namespace vornik::services::sql {

namespace {

using shell::CommandAnswer;
using shell::CommandOutcome;
using shell::Json;

struct Statement {
  std::string db;
  std::string query;
  Json values;
};

// Arguments that are not an object, such as an array, get the same failure as a missing key or one
// that is not text, so execute with [] answers "db must be a text".
Result<std::string> textArgument(const Json& args, const char* key, const char* command) {
  if (args.is_object()) {
    const auto found = args.find(key);
    if (found != args.end() && found->is_string()) return found->get<std::string>();
  }
  return fail(std::string("invalid arguments of sql ") + command + ": " + key + " must be a text");
}

// Takes the values out of `args` rather than copying them: they may be large or deep.
Result<Statement> statementArguments(Json& args, const char* command) {
  VORNIK_TRY(auto db, textArgument(args, "db", command));
  VORNIK_TRY(auto query, textArgument(args, "query", command));
  Json values = Json::array();
  // A missing "values" and a null one both leave the empty list, so the statement binds nothing;
  // anything else that is not a list is refused.
  if (const auto found = args.find("values"); found != args.end() && !found->is_null()) {
    if (!found->is_array()) {
      return fail(std::string("invalid arguments of sql ") + command + ": values must be a list");
    }
    values = std::move(*found);
  }
  return Statement{std::move(db), std::move(query), std::move(values)};
}

// Null settings mean nothing to preload, as does an object without "preload" or with a null one.
// Every other malformed shape, including an entry that is not text, gives the one message below;
// the names themselves are not checked here.
Result<std::vector<std::string>> preloadList(const Json& settings) {
  std::vector<std::string> names;
  if (settings.is_null()) return names;
  const auto invalid = fail("invalid sql settings: preload must be a list of database names");
  if (!settings.is_object()) return invalid;
  const auto preload = settings.find("preload");
  if (preload == settings.end() || preload->is_null()) return names;
  if (!preload->is_array()) return invalid;
  for (const auto& name : *preload) {
    if (!name.is_string()) return invalid;
    names.push_back(name.get<std::string>());
  }
  return names;
}

// Replies exactly once with what `work` gives, or with the text of anything it throws.
template <class Work>
void answer(const shell::Reply& reply, Work&& work) {
  // This stays as the reply when work throws something not derived from std::exception, since the
  // catch-all leaves it untouched.
  CommandOutcome outcome = fail("sql command failed");
  try {
    outcome = work();
  } catch (const std::exception& error) {
    outcome = fail(std::string("sql command failed: ") + error.what());
  } catch (...) {
  }
  reply(std::move(outcome));
}

class SqlService final : public shell::HostService {
 public:
  explicit SqlService(const Limits& limits) : HostService("sql"), limits_(limits) {}

  Result<void> setup(const Json& settings, shell::ServiceHost& host) override {
    setHost(host);
    // Statements run on a database's worker while load and close run on the command's caller, so a
    // build of the engine without thread safety is refused before anything opens.
    if (sqlite3_threadsafe() == 0) {
      return fail("the SQLite library was built without thread safety");
    }
    VORNIK_TRY(const auto preload, preloadList(settings));
    VORNIK_TRY_VOID(limitEngineMemory(kEngineHeapBytes));
    registry_ = std::make_shared<ConnectionRegistry>(host.configDir(), limits_);
    for (const auto& name : preload) {
      // The first name that fails to load ends setup with its failure, before any command is
      // registered.
      VORNIK_TRY_VOID(registry_->load(name, ConnectionRegistry::Loader::settings));
    }
    addCommands();
    return {};
  }

  void exit() override {
    // registry_ is still null when setup failed before creating it.
    if (registry_) registry_->stop();
  }

 private:
  void addCommands() {
    // Each handler captures this copy by value, so the registry lives as long as any handler does.
    auto registry = registry_;
    addCommand("load", [registry](shell::CommandRequest request, shell::Reply reply) {
      answer(reply, [&]() -> CommandOutcome {
        VORNIK_TRY(auto db, textArgument(request.args, "db", "load"));
        VORNIK_TRY_VOID(registry->load(db));
        return CommandAnswer(Json(std::move(db)));
      });
    });

    addCommand("execute", [registry](shell::CommandRequest request, shell::Reply reply) {
      runStatement(
          *registry, std::move(request.args), "execute", std::move(reply),
          [](Database& database, const Statement& statement) -> CommandOutcome {
            VORNIK_TRY(const auto written, database.execute(statement.query, statement.values));
            return CommandAnswer(Json::array({written.rowsAffected, written.lastInsertId}));
          });
    });

    addCommand("select", [registry](shell::CommandRequest request, shell::Reply reply) {
      // The rows come as JSON text in column order (the shell's Json would sort the keys).
      runStatement(*registry, std::move(request.args), "select", std::move(reply),
                   [](Database& database, const Statement& statement) -> CommandOutcome {
                     VORNIK_TRY(auto rows, database.select(statement.query, statement.values));
                     return CommandAnswer(shell::JsonText{std::move(rows)});
                   });
    });

    addCommand("close", [registry](shell::CommandRequest request, shell::Reply reply) {
      answer(reply, [&]() -> CommandOutcome {
        // Arguments that are not an object, or that have no db or a null one, close every open
        // database.
        const auto db = request.args.is_object() ? request.args.find("db") : request.args.end();
        if (db == request.args.end() || db->is_null()) {
          registry->closeAll();
        } else if (!db->is_string()) {
          return fail("invalid arguments of sql close: db must be a text");
        } else {
          VORNIK_TRY_VOID(registry->close(db->get<std::string>()));
        }
        return CommandAnswer(Json(true));
      });
    });
  }

  // Parses a statement command and runs it on its database's worker, which replies.
  template <class Run>
  static void runStatement(ConnectionRegistry& registry, Json args, const char* command,
                           shell::Reply reply, Run run) {
    auto statement = statementArguments(args, command);
    if (!statement) {
      reply(statement.failure());
      return;
    }
    // The name is copied because the statement is moved into the task next, and the name is still
    // needed to pick the database.
    const auto db = statement->db;
    Connection::Task task = [statement = std::move(statement).value(), reply,
                             run](Database& database) {
      answer(reply, [&] { return run(database, statement); });
    };
    // A refused task is answered here with the registry's failure; otherwise the task's own answer
    // call replies.
    if (auto queued = registry.run(db, std::move(task)); !queued) reply(queued.failure());
  }

  Limits limits_;
  std::shared_ptr<ConnectionRegistry> registry_;
};

}  // namespace

std::unique_ptr<shell::HostService> makeSqlService(const Limits& limits) {
  return std::make_unique<SqlService>(limits);
}

}  // namespace vornik::services::sql
