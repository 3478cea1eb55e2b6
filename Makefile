# The main commands: `make play` (watch two teams play), `make match` (two teams), `make team` (a team against
# any server) and `make test` (install, build, run the tests); `make` alone or `make help` lists them all.
# Every variable a recipe hands to a command goes as one shell word, whatever it holds: $(call shell_word,VALUE)
# (the *_ARGS and CMAKE_FLAGS are lists of arguments and go as they are)
shell_word = '$(subst ','\'',$(1))'
BUILD ?= build
# the build folders and the job count as one shell word each
B = $(call shell_word,$(BUILD))
B_ASAN = $(call shell_word,$(BUILD)-asan)
B_BENCH = $(call shell_word,$(BUILD)-bench)
B_FUZZ = $(call shell_word,$(BUILD)-fuzz)
J = $(call shell_word,$(JOBS))
# every other variable V that a recipe hands on goes as $(Q.V), one shell word
QUOTED = BENCH_CYCLES CHECKPOINT EVAL_NETWORK EXPORT_OUT FUZZ_JOBS FUZZ_SECONDS GYM_OUT GYM_PATH HOST KICK_FILE \
    KICK_FROM KICK_HOLD LOOP MATCH_SECONDS MATCH_WORLD MINUTES NETWORK NOTE PLAY_SECONDS PLAY_WORLD POLICY_OUT PORT \
    PRESET RUN SIDE SOAK_CYCLES STAND_IN_SECONDS STRESS_HOSTILE STRESS_SECONDS TACTICS TEAM TRAIN_BLAS_THREADS \
    TRAIN_PROCS
$(foreach v,$(QUOTED),$(eval Q.$(v) = $$(call shell_word,$$($(v)))))
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef ONNXRUNTIME_ROOT
CMAKE_FLAGS += -DONNXRUNTIME_ROOT=$(call shell_word,$(ONNXRUNTIME_ROOT))
endif
ifdef MUJOCO_ROOT
CMAKE_FLAGS += -DMUJOCO_ROOT=$(call shell_word,$(MUJOCO_ROOT))
endif

.DEFAULT_GOAL := help
.PHONY: help deps configure build test format bench fuzz soak stress clean play match team policy train-env gym-env gym-example train export promote eval-walk eval-walk-env train-check \
        get-up-try get-up-search kick-try kick-search

PLAY_SECONDS ?= 30
PLAY_WORLD ?= physics
PLAY_TEAMS ?= Tavrelings Rivals
# the stand-in's loop: default (each reply acts one cycle late, as on the real server) or sequential
LOOP ?= default
# FAST=1: play and match run as fast as the players answer, not paced at real time
FAST ?=
FAST_FLAG = $(if $(FAST),-r)

help:
	@echo 'make TARGET [VARIABLE=VALUE ...]; the main targets:'
	@echo '  play         two teams against each other in the stand-in for PLAY_SECONDS (30), its status lines on'
	@echo '               the terminal (PLAY_WORLD physics|kinematic, PLAY_TEAMS "A B" or one name for one team,'
	@echo '               LOOP default|sequential, FAST=1); the run in $$(BUILD)/play/latest/'
	@echo '  match        the same for MATCH_SECONDS (300), status lines in a file (TEAMS, MATCH_WORLD, LOOP, FAST=1);'
	@echo '               the run in $$(BUILD)/match/latest/'
	@echo '  team         the seven players of TEAM (Tavrelings) against HOST:PORT (127.0.0.1:60000), a real server or the'
	@echo '               stand-in; logs in $$(BUILD)/team/'
	@echo '  test         install, build, the layout check and the suite, plain and under ASan+UBSan (JOBS)'
	@echo 'Others:'
	@echo '  deps configure build format clean        install / configure / build / lay out C++ / remove builds'
	@echo '  bench (BENCH_CYCLES) fuzz (FUZZ_SECONDS, FUZZ_JOBS) soak (SOAK_CYCLES) stress (STRESS_SECONDS, STRESS_HOSTILE)'
	@echo '  policy (POLICY_OUT)                      the placeholder walking network of the tests'
	@echo '  train train-env gym-env gym-example export promote eval-walk eval-walk-env train-check get-up-try'
	@echo '  get-up-search                            the walking network and the get-up (docs/training.md)'
	@echo 'Everywhere: BUILD (build), JOBS (the processors), CMAKE_FLAGS, ONNXRUNTIME_ROOT, MUJOCO_ROOT.'

deps:
	@scripts/install_deps.sh

configure: deps
	@cmake -S . -B $(B) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

# the compiler's lines only when something was built (or failed), then one summary line
build: configure
	@out="$$(cmake --build $(B) -j $(J) -- --no-print-directory 2>&1)" || { printf '%s\n' "$$out"; exit 1; }; \
	 printf '%s\n' "$$out" | grep -v -e '^\[ *[0-9]*%\] Built target' -e '^Consolidate' || true; \
	 echo "build: $(BUILD) is up to date"

# install, configure and build for play and match: their lines show only when something had to be done
# (or it failed)
QUIET_BUILD = out="$$(scripts/install_deps.sh 2>&1)" || { printf '%s\n' "$$out"; exit 1; }; \
              printf '%s\n' "$$out" | grep -v ': up to date' || true; \
              cmake -S . -B $(B) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null || exit 1; \
              out="$$(cmake --build $(B) -j $(J) 2>&1)" || { printf '%s\n' "$$out"; exit 1; }; \
              printf '%s\n' "$$out" | grep -v -e '^\[ *[0-9]*%\] Built target' -e '^g\?make' -e '^Consolidate' || true

# watch two teams of seven (PLAY_TEAMS; one name: that team alone) play in the stand-in server for
# PLAY_SECONDS of game time in its PLAY_WORLD (physics or kinematic), the server's status lines on the terminal;
# each run in a folder of its own, $(BUILD)/play/latest/ the newest: the top view field.html while it plays,
# then the replay page replay.html and the summary (also after Ctrl-C)
play:
	@$(QUIET_BUILD)
	@scripts/match.sh -b $(B) -s $(Q.PLAY_SECONDS) -w $(Q.PLAY_WORLD) -l $(Q.LOOP) \
	    -v -o $(call shell_word,$(BUILD)/play) $(FAST_FLAG) $(foreach team,$(PLAY_TEAMS),$(call shell_word,$(team)))

# two teams of seven against each other, the first of TEAMS on the left, for MATCH_SECONDS of game time;
# each run in a folder of its own, $(BUILD)/match/latest/ the newest: the replay page replay.html and the summary
# at the end
TEAMS ?= Tavrelings Rivals
MATCH_SECONDS ?= 300
MATCH_WORLD ?= physics
# the decision rules of both teams, or LEFT,RIGHT: default or attack (run_player --tactics)
TACTICS ?= default
match:
	@$(QUIET_BUILD)
	@scripts/match.sh -b $(B) -s $(Q.MATCH_SECONDS) -w $(Q.MATCH_WORLD) \
	    -l $(Q.LOOP) -t $(Q.TACTICS) $(FAST_FLAG) $(foreach team,$(TEAMS),$(call shell_word,$(team)))

# the seven players of team TEAM against the server at HOST:PORT (the real simulation server or the stand-in),
# each logging to $(BUILD)/team/TEAM_N.log; they end with the game, or on Ctrl-C
TEAM ?= Tavrelings
HOST ?= 127.0.0.1
PORT ?= 60000
team:
	@$(QUIET_BUILD)
	@scripts/team.sh -b $(B) -t $(Q.TEAM) -H $(Q.HOST) -p $(Q.PORT)

# regenerate the placeholder walking network of the tests (needs Debian's python3-onnx and python3-numpy);
# make policy POLICY_OUT=behavior/onnx/t12_policy.onnx puts it in place of the shipped network
POLICY_OUT ?= tests/data/walk_placeholder.onnx
policy:
	@scripts/install_deps.sh python3-onnx python3-numpy
	@/usr/bin/python3 tools/make_walk_policy.py $(Q.POLICY_OUT)

# the layout check of every C++ file, then the suite twice: a Release build, then the same tests under
# AddressSanitizer and UBSan. Each run's whole output lies in <build folder>/ctest.log; the terminal gets the
# failures and the summary lines, not a line per passing test
CTEST = ctest --output-on-failure -j $(J) > ctest.log 2>&1; status=$$?; \
        grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$' ctest.log; exit $$status
test: build
	@scripts/format_check.sh
	@scripts/layers_check.py
	@cd $(B) && $(CTEST)
	@cmake -S . -B $(B_ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAYER_SANITIZE=ON $(CMAKE_FLAGS) > /dev/null
	@out="$$(cmake --build $(B_ASAN) -j $(J) -- --no-print-directory 2>&1)" || { printf '%s\n' "$$out"; exit 1; }; \
	 printf '%s\n' "$$out" | grep -v -e '^\[ *[0-9]*%\] Built target' -e '^Consolidate' || true
	@cd $(B_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST)

# lay out every C++ file of the tree (scripts/format_check.sh) as .clang-format says
format: deps
	@scripts/format_check.sh --fix

# benchmarks: built in their own tree so that the test build stays lean; the micro-benchmarks of the cycle's
# stages, then the turnaround of the player against the floor of the link over BENCH_CYCLES lock-step cycles,
# then the player's memory before, during and after one outsized message, then the stand-in's game rate against
# its bare physics
BENCH_CYCLES ?= 20000
# game time of each game of the stand-in's benchmark against its bare physics (1, 7 and 14 robots)
STAND_IN_SECONDS ?= 60
bench: deps
	@cmake -S . -B $(B_BENCH) -DCMAKE_BUILD_TYPE=Release -DPLAYER_BUILD_TESTS=OFF -DPLAYER_BUILD_BENCH=ON $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(B_BENCH) -j $(J)
	@for b in $(B_BENCH)/bench/*_bench; do echo "== $$b"; "$$b" --benchmark_min_time=0.5; done
	@echo == $(B_BENCH)/bench/turnaround_driver --cycles $(Q.BENCH_CYCLES)
	@$(B_BENCH)/bench/turnaround_driver --cycles $(Q.BENCH_CYCLES)
	@echo == $(B_BENCH)/bench/turnaround_driver --cycles $(Q.BENCH_CYCLES) --pin
	@$(B_BENCH)/bench/turnaround_driver --cycles $(Q.BENCH_CYCLES) --pin
	@echo == $(B_BENCH)/bench/large_message_driver
	@$(B_BENCH)/bench/large_message_driver
	@echo == $(B_BENCH)/bench/stand_in_driver --seconds $(Q.STAND_IN_SECONDS)
	@$(B_BENCH)/bench/stand_in_driver --seconds $(Q.STAND_IN_SECONDS)

# fuzzing: each target in fuzz/ for FUZZ_SECONDS, FUZZ_JOBS at a time, built with clang-14, libFuzzer, ASan and
# UBSan in $(BUILD)-fuzz/
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	@scripts/install_deps.sh clang-14 libclang-rt-14-dev
	@cmake -S . -B $(B_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DPLAYER_FUZZ=ON \
	       -DPLAYER_BUILD_TESTS=OFF $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(B_FUZZ) -j $(J) --target fuzzers
	@scripts/fuzz.sh $(B_FUZZ) $(Q.FUZZ_SECONDS) $(Q.FUZZ_JOBS)

# soak: SOAK_CYCLES cycles of one player against the stand-in server, its resident memory sampled throughout
SOAK_CYCLES ?= 100000
soak: build
	@scripts/soak.sh -b $(B) -c $(Q.SOAK_CYCLES)

# stress: both teams of seven against the stand-in server for STRESS_SECONDS of game time while STRESS_HOSTILE
# hostile clients connect again and again (loopback only); the honest players must have every cycle
STRESS_SECONDS ?= 300
STRESS_HOSTILE ?= 50
stress: build
	@scripts/stress.sh -b $(B) -s $(Q.STRESS_SECONDS) -n $(Q.STRESS_HOSTILE)

# the walking network's training pipeline (tools/train/)
# Debian's interpreter with python3-torch and OpenBLAS
TRAIN_ENV = OPENBLAS_NUM_THREADS=$(Q.TRAIN_BLAS_THREADS) OMP_NUM_THREADS=1 BUILD=$(B)
TRAIN_PYTHON = $(TRAIN_ENV) /usr/bin/python3
TRAIN_BLAS_THREADS ?= 4
TRAIN_ARGS ?=
# a training run (runs/RUN/ of the source tree, or a folder) or a checkpoint file; a preset of train.py's options
# (tools/train/checkpoints/PRESET.preset); the note of the training log's entry that make promote writes
RUN ?=
CHECKPOINT ?=
PRESET ?=
NOTE ?=
EXPORT_OUT ?=
NETWORK ?= behavior/onnx/t12_policy.onnx
EVAL_ARGS ?=
EVAL_WALK_ENV_ARGS ?=
GYM_ARGS ?=
CHECKPOINT_ARGS = $(if $(RUN),--run $(Q.RUN)) $(if $(CHECKPOINT),--checkpoint $(Q.CHECKPOINT))
# the network eval-walk and eval-walk-env measure: NETWORK, or that of RUN or CHECKPOINT, exported first
EVAL_NETWORK = $(if $(RUN)$(CHECKPOINT),$(BUILD)/eval-walk/walk.onnx,$(NETWORK))
EVAL_EXPORT = $(if $(RUN)$(CHECKPOINT),@$(TRAIN_PYTHON) tools/train/export.py $(CHECKPOINT_ARGS) --output $(Q.EVAL_NETWORK))

# a goal among the targets of the training tools stops make, before anything is done, on a variable of the command
# line (make VAR=VALUE) that the target does not know, rather than ignore it: each knows COMMON_VARIABLES and
# its own KNOWN_VARIABLES.TARGET
COMMON_VARIABLES = BUILD JOBS CMAKE_FLAGS ONNXRUNTIME_ROOT MUJOCO_ROOT TRAIN_BLAS_THREADS
KNOWN_VARIABLES.train = RUN PRESET TRAIN_ARGS TRAIN_PROCS
KNOWN_VARIABLES.export = RUN CHECKPOINT EXPORT_OUT
KNOWN_VARIABLES.promote = RUN NOTE
KNOWN_VARIABLES.eval-walk = RUN CHECKPOINT NETWORK EVAL_ARGS
KNOWN_VARIABLES.eval-walk-env = RUN CHECKPOINT NETWORK EVAL_WALK_ENV_ARGS
COMMAND_LINE_VARIABLES := $(foreach v,$(.VARIABLES),$(if $(filter command line,$(origin $(v))),$(v)))
unknown_variables = $(filter-out $(COMMON_VARIABLES) $(KNOWN_VARIABLES.$(1)),$(COMMAND_LINE_VARIABLES))
$(foreach goal,$(MAKECMDGOALS),$(if $(and $(KNOWN_VARIABLES.$(goal)),$(call unknown_variables,$(goal))),\
  $(error make $(goal): unknown variable $(call unknown_variables,$(goal)); it knows $(KNOWN_VARIABLES.$(goal)) \
    and $(COMMON_VARIABLES))))

train-env: configure
	@scripts/install_deps.sh python3-torch libopenblas0-pthread python3-onnx python3-numpy python3-matplotlib python3-yaml
	@cmake --build $(B) -j $(J) --target t1_train_env walk_network_check -- --no-print-directory

# train the walking network in the run runs/RUN/ (a new name from the time unless given), resuming its own
# checkpoint, else continuing the shipped one, which it only reads (Ctrl-C stops; the checkpoint, the run's plot,
# its progress CSV are written every 20 iterations); e.g. make train RUN=mine PRESET=shipped TRAIN_ARGS="--minutes 60";
# TRAIN_PROCS=N shares the environments out over N processes started by torchrun (gloo), each with --threads
TRAIN_PROCS ?= 1
TRAIN_COMMAND = tools/train/train.py $(if $(RUN),--run $(Q.RUN)) $(if $(PRESET),--preset $(Q.PRESET)) $(TRAIN_ARGS)
train: train-env
ifeq ($(TRAIN_PROCS),1)
	@$(TRAIN_PYTHON) $(TRAIN_COMMAND)
else
	@$(TRAIN_ENV) /usr/bin/torchrun --standalone --nnodes=1 --nproc_per_node=$(Q.TRAIN_PROCS) --redirects 1 --tee 1 \
	    --log_dir $(B)/train-logs $(TRAIN_COMMAND)
endif

# write the walking network of RUN or CHECKPOINT (default: the shipped checkpoint) as ONNX to EXPORT_OUT (default:
# beside a run's checkpoint, $(BUILD)/walk.onnx for the shipped one) and check it against the trainer
export: train-env
	@$(TRAIN_PYTHON) tools/train/export.py $(CHECKPOINT_ARGS) $(if $(EXPORT_OUT),--output $(Q.EXPORT_OUT))

# make the run RUN the shipped network: export and check it, replace the shipped checkpoint and network, write the
# preset shipped and an entry of the training log with NOTE
promote: train-env
	@[ -n $(Q.RUN) ] || { echo 'make promote: which run? RUN=NAME' >&2; exit 2; }
	@$(TRAIN_PYTHON) tools/train/promote.py $(Q.RUN) $(if $(NOTE),--note $(Q.NOTE))

# the real player with NETWORK (or the network of RUN or CHECKPOINT) in the stand-in server's physics world:
# achieved velocities under fixed motion commands (run_player --walk-command), then games with the decision
# rules, falls counted
eval-walk: build $(if $(RUN)$(CHECKPOINT),train-env)
	@scripts/install_deps.sh python3-numpy
	$(EVAL_EXPORT)
	@BUILD=$(B) /usr/bin/python3 tools/train/eval_player.py --network $(Q.EVAL_NETWORK) $(EVAL_ARGS)

# the same commands in the training environments, 10 robots each
eval-walk-env: train-env
	$(EVAL_EXPORT)
	@$(TRAIN_PYTHON) tools/train/eval_walk.py --network $(Q.EVAL_NETWORK) $(EVAL_WALK_ENV_ARGS)

# Gymnasium and Stable-Baselines3 for the Gymnasium environments (tools/train/t1_gym.py), pinned and checked by
# SHA-256 in tools/train/requirements-gym.txt, installed by pip into $(BUILD)/python-gym (nothing else is touched)
# over Debian's torch, numpy, cloudpickle and pandas; again only when the requirements change
GYM_PATH = $(BUILD)/python-gym
GYM_PYTHON = $(TRAIN_ENV) PYTHONPATH=$(Q.GYM_PATH) /usr/bin/python3
gym-env: train-env
	@scripts/install_deps.sh python3-cloudpickle python3-pandas python3-pip
	@cmp -s tools/train/requirements-gym.txt $(Q.GYM_PATH)/requirements-gym.txt || \
	  { rm -rf $(Q.GYM_PATH) && \
	    /usr/bin/python3 -m pip install --quiet --disable-pip-version-check --root-user-action=ignore --no-input \
	      --no-deps --require-hashes --only-binary=:all: --target $(Q.GYM_PATH) \
	      -r tools/train/requirements-gym.txt && \
	    cp tools/train/requirements-gym.txt $(Q.GYM_PATH)/; }

# a few seconds of Stable-Baselines3's PPO on T1Walk-v0, its actor exported as the player's network to GYM_OUT
GYM_OUT ?= $(BUILD)/gym/walk_sb3.onnx
gym-example: gym-env
	@$(GYM_PYTHON) tools/train/gym_example.py --output $(Q.GYM_OUT) $(GYM_ARGS)

# a seconds-long seeded run of the whole pipeline: train (in one and in two processes), checkpoint, resume,
# plot, export and check; that the player evaluation runs the network it is given; and the Gymnasium environments
# with the Stable-Baselines3 example
train-check: gym-env
	@$(TRAIN_PYTHON) tools/train/train_check.py
	@$(TRAIN_PYTHON) tools/train/eval_player_check.py
	@$(GYM_PYTHON) tools/train/gym_check.py

# 10 tries from the front, the back and either side in the physics world, through the player's get-up skill
GET_UP_FILES = skills/keyframe/get_up/get_up_front.yaml skills/keyframe/get_up/get_up_back.yaml \
               skills/keyframe/poses/neutral/neutral.yaml
get-up-try: train-env
	@cmake --build $(B) -j $(J) --target get_up_try -- --no-print-directory
	@for side in front back left right; do $(B)/tools/train/get_up_try $(GET_UP_FILES) $(Q.NETWORK) $$side 10 1 || exit 1; done

# search the keyframes of one routine: make get-up-search SIDE=front MINUTES=10 (best file in $(BUILD)/);
# more options of tools/train/get_up_search.py through SEARCH_ARGS, e.g. SEARCH_ARGS="--damping --workers 6"
SIDE ?= front
MINUTES ?= 10
SEARCH_ARGS ?=
get-up-search: train-env
	@cmake --build $(B) -j $(J) --target get_up_try -- --no-print-directory
	@$(TRAIN_PYTHON) tools/train/get_up_search.py $(Q.SIDE) --minutes $(Q.MINUTES) --network $(Q.NETWORK) $(SEARCH_ARGS)

# 20 kicks with each foot in the physics world through the player's kick skill, each command acting one cycle late,
# the robot brought to the kick by walking (KICK_FROM=standing: standing still) and KICK_HOLD seconds of standing
KICK_FILE ?= skills/kick/kick.yaml
KICK_FROM ?= walking
KICK_HOLD ?= 1
kick-try: train-env
	@cmake --build $(B) -j $(J) --target kick_try -- --no-print-directory
	@for foot in right left; do $(B)/tools/train/kick_try $(Q.KICK_FILE) $(Q.NETWORK) $$foot 20 1 from $(Q.KICK_FROM) hold $(Q.KICK_HOLD) || exit 1; done

# search the kick's keyframes: make kick-search MINUTES=10 (best file $(BUILD)/kick.yaml); more options of
# tools/train/kick_search.py through SEARCH_ARGS, e.g. SEARCH_ARGS="--method cma --arms --workers 4"
kick-search: train-env
	@cmake --build $(B) -j $(J) --target kick_try -- --no-print-directory
	@$(TRAIN_PYTHON) tools/train/kick_search.py --start $(Q.KICK_FILE) --minutes $(Q.MINUTES) --network $(Q.NETWORK) $(SEARCH_ARGS)

# every build folder: the suite's, the sanitizer build, the benchmarks and the fuzzers
clean:
	rm -rf $(B) $(B_ASAN) $(B_BENCH) $(B_FUZZ)
