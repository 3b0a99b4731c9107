# The two set-up commands of the README, `make demo` and `make test`, and the checks CI runs
# besides: `make test-asan` (the tests under AddressSanitizer and UndefinedBehaviorSanitizer)
# and `make fuzz` (every fuzz target for a million inputs; `make fuzz-smoke` for a few seconds).
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_RUNS ?= 1000000
export QT_QPA_PLATFORM ?= offscreen

# ccache when the machine has it, so that the three builds share what they can.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: deps configure build demo demo-admin test bench clean format asan test-asan fuzz-build fuzz fuzz-smoke

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

demo-admin: build
	@scripts/demo-admin $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_SANITIZE=ON $(LAUNCHER) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The options reach every program the tests start, the shell tests' ones included.
test-asan: asan
	@cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan_suppressions.txt \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 900

fuzz-build: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVL_FUZZ=ON $(LAUNCHER) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	@fuzz/run $(FUZZ_BUILD) $(FUZZ_RUNS)

fuzz-smoke: fuzz-build
	@fuzz/run $(FUZZ_BUILD) 20000 10

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
