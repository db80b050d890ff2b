# make run   builds and starts Vornik Demo (installing what is missing)
# make test  builds everything with warnings as errors and runs every test
# make package builds the Debian package of the Release build (build/release/vornik-demo_*.deb)
# make lint  runs ESLint over the front end and clang-tidy over the C++ sources
# make sanitize builds and runs the C++ tests under ASan+UBSan (build/asan) and TSan (build/tsan)
# make unit / make vitest / make e2e run one of the three test suites of the test build
# make fuzz  builds the libFuzzer targets (ASan+UBSan) and runs each for FUZZ_SECONDS
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 30
FUZZERS := request_body_fuzz percent_decode_fuzz glob_fuzz url_fuzz database_name_fuzz \
  save_request_fuzz

.PHONY: run test deps build-release build-test format-check format package unit vitest e2e \
  lint eslint clang-tidy sanitize fuzz

deps:
	@bash scripts/install-deps.sh

build-release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVORNIK_WERROR=ON
	cmake --build $(RELEASE_DIR) -j$(JOBS)

# The package is checked as it is made: contents, the program's hardening, lintian, the copyright
# file against what the front end bundled, the postrm, its dates, and the same bytes when it is
# made again. Its files carry the last commit's time (SOURCE_DATE_EPOCH), not the time of making.
PACKAGE_DATE = $(or $(SOURCE_DATE_EPOCH),$(shell packaging/source-date-epoch.sh))

package: build-release
	cd $(RELEASE_DIR) && SOURCE_DATE_EPOCH=$(PACKAGE_DATE) cpack -G DEB
	SOURCE_DATE_EPOCH=$(PACKAGE_DATE) packaging/check-package.sh $(RELEASE_DIR) cpack \
	  $(RELEASE_DIR)/vornik-demo_*.deb

run: build-release
	@scripts/run-app.sh $(RELEASE_DIR)/vornik-demo

# Line tables only (-g1): backtraces keep file and line, and the build is a quarter faster than
# with full debug information.
build-test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_AUTOMATION=ON \
	  -DVORNIK_WERROR=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
	cmake --build $(TEST_DIR) -j$(JOBS)

# Prettier runs from the front end's modules over every script of the repository.
PRETTIER_PATHS := . ../tests/e2e ../bench ../services ../scripts ../packaging '../shell/**/*.{js,mjs}'

format-check: build-test
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@cd frontend && npx prettier --config .prettierrc.json --check --log-level warn $(PRETTIER_PATHS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
	@cd frontend && npx prettier --config .prettierrc.json --write --log-level warn $(PRETTIER_PATHS)

# ESLint over the front end (part of `make test`); clang-tidy over our C++ sources with the test
# build's compile commands (in `make lint` only: it takes minutes on two cores).
RUN_ESLINT := cd frontend && npx eslint --max-warnings 0 .

eslint: build-test
	$(RUN_ESLINT)

clang-tidy: build-test
	@node scripts/tidy-compile-db.mjs $(TEST_DIR) $(TEST_DIR)/tidy
	@git ls-files '*.cpp' | xargs run-clang-tidy -quiet -p $(TEST_DIR)/tidy -j $(JOBS) \
	  -extra-arg=-Wno-unknown-warning-option >$(TEST_DIR)/clang-tidy.log 2>&1 \
	  || { grep -E 'error:|warning:' $(TEST_DIR)/clang-tidy.log | sort -u; exit 1; }

lint: eslint clang-tidy

RUN_UNIT := ctest --test-dir $(TEST_DIR) --output-on-failure -j$(JOBS)
RUN_VITEST := cd frontend && npx vitest run
RUN_E2E := VORNIK_EXE=$(TEST_DIR)/vornik-demo node --test --test-concurrency=1 tests/e2e/

unit: build-test
	$(RUN_UNIT)

vitest: build-test
	$(RUN_VITEST)

e2e: build-test
	$(RUN_E2E)

test: build-test format-check
	$(RUN_ESLINT)
	$(RUN_UNIT)
	$(RUN_VITEST)
	$(RUN_E2E)

# New inputs are kept in the build folder; fuzz/corpus/ holds the seeds.
fuzz:
	@EXTRA_PACKAGES="clang libclang-rt-14-dev" bash scripts/install-deps.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Debug -DVORNIK_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j$(JOBS)
	@for fuzzer in $(FUZZERS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$fuzzer && \
	  echo "== $$fuzzer ($(FUZZ_SECONDS) s)" && \
	  $(FUZZ_DIR)/fuzz/$$fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$(FUZZ_DIR)/$$fuzzer- -print_final_stats=1 \
	    $(FUZZ_DIR)/corpus/$$fuzzer fuzz/corpus/$$fuzzer || exit 1; \
	done

# Sanitizer builds: one build folder each; only the GoogleTest suites run (label "gtest").
SANITIZE_CONFIGURE := -DCMAKE_BUILD_TYPE=Debug -DVORNIK_AUTOMATION=ON -DVORNIK_WERROR=ON

sanitize: deps
	cmake -S . -B build/asan $(SANITIZE_CONFIGURE) -DVORNIK_ASAN=ON
	cmake --build build/asan -j$(JOBS)
	ctest --test-dir build/asan -L gtest --output-on-failure -j$(JOBS)
	cmake -S . -B build/tsan $(SANITIZE_CONFIGURE) -DVORNIK_TSAN=ON
	cmake --build build/tsan -j$(JOBS)
	TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp halt_on_error=1" \
	  ctest --test-dir build/tsan -L gtest --output-on-failure -j$(JOBS)
