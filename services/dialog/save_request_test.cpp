/*
 * Checks the save-dialog helpers through their results alone: parseSaveRequest turns JSON
 * arguments into a SaveRequest or an exact error text, filterPatterns builds case-blind patterns,
 * and withDefaultExtension completes a chosen name. The table tests run every case and tag each
 * failure with its input, so a bad case names itself.
 */
#include "services/dialog/save_request.h"

#include <gtest/gtest.h>

#include "shell/command.h"

namespace vornik::services::dialog {
namespace {

using shell::Json;

// A defaultPath with no slash goes wholly into fileName and leaves folder empty; an absent title
// stays empty.
TEST(SaveRequest, ReadsTheArgumentsOfTheAnswerSheetSave) {
  const auto request = parseSaveRequest(Json::parse(
      R"({"options":{"defaultPath":"001_Demo_Candidate.pdf",
                     "filters":[{"name":"PDF","extensions":["pdf"]}]}})"));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->fileName, "001_Demo_Candidate.pdf");
  EXPECT_EQ(request->folder, "");
  EXPECT_EQ(request->title, "");
  ASSERT_EQ(request->filters.size(), 1u);
  EXPECT_EQ(request->filters[0].name, "PDF");
  EXPECT_EQ(request->filters[0].extensions, std::vector<std::string>{"pdf"});
}

// Absent options, null options and null filters all parse as an empty request, not an error. The
// split is at the last slash: "/sheet.pdf" keeps "/" as the folder, and a trailing slash leaves an
// empty name.
TEST(SaveRequest, SplitsADefaultPathIntoStartingFolderAndName) {
  const struct {
    std::string json;
    std::string folder, name;
  } cases[] = {
      {R"({})", "", ""},
      {R"({"options":null})", "", ""},
      {R"({"options":{"filters":null}})", "", ""},
      {R"({"options":{"defaultPath":"/home/exam/sheet.pdf"}})", "/home/exam", "sheet.pdf"},
      {R"({"options":{"defaultPath":"/sheet.pdf"}})", "/", "sheet.pdf"},
      {R"({"options":{"defaultPath":"/home/exam/"}})", "/home/exam", ""},
      {R"({"options":{"defaultPath":"डेमो परीक्षा.pdf"}})", "", "डेमो परीक्षा.pdf"},
  };
  for (const auto& entry : cases) {
    const auto request = parseSaveRequest(Json::parse(entry.json));
    ASSERT_TRUE(request) << entry.json << ": " << request.error();
    EXPECT_EQ(request->folder, entry.folder) << entry.json;
    EXPECT_EQ(request->fileName, entry.name) << entry.json;
  }
}

// An extension is refused when it holds a slash or a space, is "..", or is empty. The error
// repeats the extension as given, so for the empty one the text ends right after the colon.
TEST(SaveRequest, RefusesMalformedOptionsAndExtensionsThatCouldMoveTheFile) {
  const struct {
    std::string json;
    std::string error;
  } cases[] = {
      {R"([])", "invalid save dialog arguments: expected a record"},
      {R"({"options":"x"})", "invalid save dialog options: expected a record"},
      {R"({"options":{"defaultPath":3}})",
       "invalid save dialog option defaultPath: expected a text"},
      {R"({"options":{"filters":{}}})", "invalid save dialog option filters: expected a list"},
      {R"({"options":{"filters":[{"name":"PDF"}]}})",
       "invalid save dialog filter: expected a list of extensions"},
      {R"({"options":{"filters":[{"extensions":["pdf/../../x"]}]}})",
       "invalid save dialog filter extension: pdf/../../x"},
      {R"({"options":{"filters":[{"extensions":[".."]}]}})",
       "invalid save dialog filter extension: .."},
      {R"({"options":{"filters":[{"extensions":[""]}]}})",
       "invalid save dialog filter extension: "},
      {R"({"options":{"filters":[{"extensions":["p df"]}]}})",
       "invalid save dialog filter extension: p df"},
  };
  for (const auto& entry : cases) {
    const auto request = parseSaveRequest(Json::parse(entry.json));
    ASSERT_FALSE(request) << entry.json;
    EXPECT_EQ(request.error(), entry.error);
  }
}

// 64 filters of 64 extensions each still pass, so both bounds are inclusive; 200000 of either is
// refused with a text that names the limit.
TEST(SaveRequest, BoundsTheNumberOfFiltersAndExtensions) {
  // Builds options with `count` copies of one filter, each holding `extensions` copies of "pdf";
  // duplicates are fine, and only their number is tested.
  const auto filters = [](std::size_t count, std::size_t extensions) {
    Json filter = {{"name", "PDF"}, {"extensions", Json::array()}};
    for (std::size_t i = 0; i < extensions; ++i) filter["extensions"].push_back("pdf");
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i) list.push_back(filter);
    return Json{{"options", {{"filters", list}}}};
  };
  EXPECT_TRUE(parseSaveRequest(filters(kMaxSaveFilters, kMaxFilterExtensions)));

  const auto manyFilters = parseSaveRequest(filters(200000, 1));
  ASSERT_FALSE(manyFilters);
  EXPECT_EQ(manyFilters.error(), "invalid save dialog option filters: more than 64 filters");

  const auto manyExtensions = parseSaveRequest(filters(1, 200000));
  ASSERT_FALSE(manyExtensions);
  EXPECT_EQ(manyExtensions.error(), "invalid save dialog filter: more than 64 extensions");
}

// Each letter becomes a bracket of its two cases, while digits and the inner dot of "tar.gz" are
// copied as they are; "*" stays bare. The parsed ".pdf" shows that parsing drops a leading dot.
TEST(FilterPatterns, MatchEveryLetterCaseOfTheExtensions) {
  EXPECT_EQ(filterPatterns({"PDF", {"pdf"}}), std::vector<std::string>{"*.[pP][dD][fF]"});
  EXPECT_EQ(filterPatterns({"Archives", {"tar.gz", "7z", "*"}}),
            (std::vector<std::string>{"*.[tT][aA][rR].[gG][zZ]", "*.7[zZ]", "*"}));
  const auto request = parseSaveRequest(
      Json::parse(R"({"options":{"filters":[{"name":"PDF","extensions":[".pdf"]}]}})"));
  EXPECT_EQ(filterPatterns(request->filters[0]), std::vector<std::string>{"*.[pP][dD][fF]"});
}

// Only the final name counts: "sheet.PDF" already has an extension, "sheet." reuses its dot, and
// the dot in "v1.2" is ignored. A "*" filter or no filter adds nothing.
TEST(DefaultExtension, IsAddedOnlyToANameWithoutOne) {
  const FileFilter pdf{"PDF", {"pdf", "PDF"}};
  const FileFilter all{"All", {"*"}};
  const struct {
    std::string chosen;
    const FileFilter* filter;
    std::string expected;
  } cases[] = {
      {"/home/exam/sheet", &pdf, "/home/exam/sheet.pdf"},
      {"/home/exam/sheet.", &pdf, "/home/exam/sheet.pdf"},
      {"/home/exam/sheet.pdf", &pdf, "/home/exam/sheet.pdf"},
      {"/home/exam/sheet.PDF", &pdf, "/home/exam/sheet.PDF"},
      {"/home/exam/notes.txt", &pdf, "/home/exam/notes.txt"},
      {"/home/v1.2/sheet", &pdf, "/home/v1.2/sheet.pdf"},
      {"/home/exam/sheet", &all, "/home/exam/sheet"},
      {"/home/exam/sheet", nullptr, "/home/exam/sheet"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(withDefaultExtension(entry.chosen, entry.filter), entry.expected) << entry.chosen;
  }
}

}  // namespace
}  // namespace vornik::services::dialog
