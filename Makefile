# make run   installs what is missing, builds and starts the program (pass ARGS="paths")
# make test  installs what is missing, builds and runs every test, then all of them
#            again under AddressSanitizer and UndefinedBehaviorSanitizer (UI offscreen)
# make bench builds and runs the benchmarks (the list's through the window's Qt model),
#            ending with how many goals were met ("N ok, M over")
# make fuzz  runs the parser fuzz tests under the sanitizers for FUZZ_SECONDS each
#            (60 by default; make test runs them for 2 seconds)
JOBS  ?= $(shell nproc)
BUILD ?= build
ASAN  ?= build-asan
BENCH ?= build-bench
ARGS  ?=
FUZZ_SECONDS ?= 60

.PHONY: deps build run test test-main test-asan bench fuzz clean

# The builds made here treat every warning as an error (VARNEL_WERROR); a plain
# cmake build does not. configure,FOLDER,OPTIONS configures FOLDER when it has not
# been, or when its cache holds another value of one of the options (a folder
# configured before an option existed or changed).
define configure
@need=0; [ -f $(1)/build.ninja ] || need=1; \
	for option in $(2) -DVARNEL_WERROR=ON; do \
	  setting=$${option#-D}; \
	  grep -qx "$${setting%%=*}:[A-Z]*=$${setting#*=}" $(1)/CMakeCache.txt 2>/dev/null || need=1; \
	done; \
	if [ $$need = 1 ]; then \
	  echo cmake -S . -B $(1) -G Ninja $(2) -DVARNEL_WERROR=ON; \
	  cmake -S . -B $(1) -G Ninja $(2) -DVARNEL_WERROR=ON; \
	fi
endef

deps:
	./scripts/deps.sh

build: deps
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/varnel $(ARGS)

test: build test-main test-asan

test-main:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

ASAN_OPTIONS_CMAKE = -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON -DVARNEL_BUILD_UI=ON

test-asan: deps
	$(call configure,$(ASAN),$(ASAN_OPTIONS_CMAKE))
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

bench: deps
	$(call configure,$(BENCH),-DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_UI=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=ON)
	cmake --build $(BENCH) -j $(JOBS)
	./scripts/run_benchmarks.sh $(BENCH)

fuzz: deps
	$(call configure,$(ASAN),$(ASAN_OPTIONS_CMAKE))
	cmake --build $(ASAN) -j $(JOBS)
	for t in $(ASAN)/test_*; do [ -x "$$t" ] || continue; \
	  VARNEL_FUZZ_SECONDS=$(FUZZ_SECONDS) "$$t" --gtest_filter='*Fuzz.*' || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH)
