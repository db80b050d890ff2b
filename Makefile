# make run   builds and starts Vornik Demo (installing what is missing)
# make test  builds everything with warnings as errors and runs every test
# make package builds the Debian package of the Release build (build/release/vornik-demo_*.deb)
# make unit / make vitest / make e2e run one of the three test suites of the test build
# make fuzz  builds the libFuzzer targets (ASan+UBSan) and runs each for FUZZ_SECONDS
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 30
FUZZERS := request_body_fuzz percent_decode_fuzz glob_fuzz url_fuzz database_name_fuzz \
  save_request_fuzz

.PHONY: run test fuzz deps build-release build-test format-check format package unit vitest e2e

deps:
	@bash scripts/install-deps.sh

build-release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVORNIK_WERROR=ON
	cmake --build $(RELEASE_DIR) -j$(JOBS)

package: build-release
	cd $(RELEASE_DIR) && cpack -G DEB

run: build-release
	@scripts/run-app.sh $(RELEASE_DIR)/vornik-demo

build-test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_AUTOMATION=ON \
	  -DVORNIK_WERROR=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

# Prettier runs from the front end's modules over every script of the repository.
PRETTIER_PATHS := . ../tests/e2e ../bench ../services

format-check: build-test
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@cd frontend && npx prettier --config .prettierrc.json --check --log-level warn $(PRETTIER_PATHS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
	@cd frontend && npx prettier --config .prettierrc.json --write --log-level warn $(PRETTIER_PATHS)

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
