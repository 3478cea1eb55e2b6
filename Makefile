# The two commands: `make play` (watch a team play) and `make test` (install, build, run the tests).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef ONNXRUNTIME_ROOT
CMAKE_FLAGS += -DONNXRUNTIME_ROOT=$(ONNXRUNTIME_ROOT)
endif

.PHONY: deps configure build test bench fuzz soak clean play policy

PLAY_SECONDS ?= 30
PLAY_WORLD ?= physics

deps:
	@scripts/install_deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# watch a team of seven play against the stand-in server for PLAY_SECONDS of game time, in its
# PLAY_WORLD (physics or kinematic); the top view of the field is $(BUILD)/play/field.html
play: build
	@scripts/play.sh -b $(BUILD) -s $(PLAY_SECONDS) -w $(PLAY_WORLD)

# regenerate the placeholder walking network (needs Debian's python3-onnx and python3-numpy)
policy:
	@scripts/install_deps.sh python3-onnx python3-numpy
	@/usr/bin/python3 tools/make_walk_policy.py behavior/onnx/t12_policy.onnx

# the suite runs twice: a Release build, then the same tests under AddressSanitizer and UBSan
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAYER_SANITIZE=ON $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# benchmarks: built in their own tree so that the test build stays lean; the micro-benchmarks of the cycle's
# stages, then the turnaround of the player against the floor of the link over BENCH_CYCLES lock-step cycles
BENCH_CYCLES ?= 20000
bench: deps
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DPLAYER_BUILD_TESTS=OFF -DPLAYER_BUILD_BENCH=ON $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.5; done
	@echo "== $(BUILD)-bench/bench/turnaround_driver --cycles $(BENCH_CYCLES)"
	@$(BUILD)-bench/bench/turnaround_driver --cycles $(BENCH_CYCLES)

# fuzzing: each target in fuzz/ for FUZZ_SECONDS, built with clang-14, libFuzzer, ASan and UBSan in $(BUILD)-fuzz/
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install_deps.sh clang-14 libclang-rt-14-dev
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DPLAYER_FUZZ=ON \
	       -DPLAYER_BUILD_TESTS=OFF $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzers
	@scripts/fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

# soak: SOAK_CYCLES cycles of one player against the stand-in server, its resident memory sampled throughout
SOAK_CYCLES ?= 100000
soak: build
	@scripts/soak.sh -b $(BUILD) -c $(SOAK_CYCLES)

clean:
	rm -rf $(BUILD)
