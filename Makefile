# The two commands of the README: `make run` installs what building and running need, builds
# what a user runs (the program and its recording tool, so that `cmake --install` works after
# it) and starts the program; `make test` installs the test tools as well, builds
# everything and passes every test, with a sanitizer build of the tests as well and a short
# run of each fuzz target. `make fuzz` runs the fuzz targets for long.
JOBS ?= $(shell nproc)
# The end-to-end tests run the real binary in real time (tmux panes, audio at its own pace,
# signals timed): run side by side on every core they starve each other of the time they measure.
E2E_JOBS ?= 4
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
FUZZ_TARGETS := load_config sendtextfile receive key_decoder wav_reader adif_field ptt_setting
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_SECONDS ?= 600

.PHONY: run test configure build build-all deps test-deps clean fuzz fuzz-build fuzz-smoke

deps:
	@scripts/install-deps.sh run

test-deps:
	@scripts/install-deps.sh test

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target morvanti morvanti-rtty

build-all: test-deps
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/morvanti $(ARGS)

# --no-tests=error: a build that found no GoogleTest has no tests, which must not pass.
test: build-all
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -LE e2e
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(E2E_JOBS) -L e2e
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANTI_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -LE e2e
	@$(MAKE) --no-print-directory fuzz-smoke

# The fuzz targets need clang; their build holds them and what they link, nothing else.
fuzz-build: test-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMORVANTI_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# $(call run_fuzzers,SECONDS,DIRECTORY): all targets at once, each for SECONDS from its corpus
# in DIRECTORY/<target>/corpus (the seeds of tests/fuzz/corpus added), its log beside it and
# the inputs of its findings in DIRECTORY/<target>/findings. Any finding fails the step.
define run_fuzzers
	@for t in $(FUZZ_TARGETS); do \
	  dir=$(abspath $(2))/$$t; \
	  mkdir -p $$dir/corpus $$dir/findings; \
	  cp tests/fuzz/corpus/$$t/* $$dir/corpus/; \
	  ( UBSAN_OPTIONS=print_stacktrace=1 $(FUZZ_BUILD)/tests/fuzz/$${t}_fuzz \
	      -max_total_time=$(1) -timeout=20 -artifact_prefix=$$dir/findings/ $$dir/corpus \
	      > $$dir/log 2>&1; echo $$? > $$dir/status ) & \
	done; wait; \
	failed=0; passed=0; \
	for t in $(FUZZ_TARGETS); do \
	  dir=$(abspath $(2))/$$t; \
	  echo "fuzz $$t: $$(grep -E '^#[0-9]+' $$dir/log | tail -n 1)"; \
	  if [ "$$(cat $$dir/status)" != 0 ]; then \
	    failed=$$((failed + 1)); \
	    echo "fuzz $$t FOUND A PROBLEM: log $$dir/log, input in $$dir/findings/"; \
	    echo "  run the input again: $(FUZZ_BUILD)/tests/fuzz/$${t}_fuzz $$dir/findings/<file>"; \
	    tail -n 60 $$dir/log; \
	  else \
	    passed=$$((passed + 1)); \
	  fi; \
	done; \
	echo "fuzz: $$passed passed, $$failed failed"; \
	exit $$failed
endef

fuzz-smoke: fuzz-build
	rm -rf $(FUZZ_BUILD)/smoke
	$(call run_fuzzers,$(FUZZ_SMOKE_SECONDS),$(FUZZ_BUILD)/smoke)

# Long runs keep their corpora in the fuzz build, so each run goes on from the last.
fuzz: fuzz-build
	$(call run_fuzzers,$(FUZZ_SECONDS),$(FUZZ_BUILD)/runs)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
