# The two everyday commands: `make run` and `make test`. Both install what is missing first.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-qpa-plugins \
           libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev fonts-dejavu-core

.PHONY: all deps build run test bench screenshots format clean

all: build

deps:
	@scripts/install-deps.sh $(PACKAGES)

# The dev preset builds into build/; another BUILD gets the same settings by hand.
$(BUILD)/CMakeCache.txt: | deps
ifeq ($(BUILD),build)
	cmake --preset dev
else
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-with-sim.sh $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	scripts/run-benchmarks.sh $(BUILD)

screenshots: build
	scripts/screenshots.sh $(BUILD)

format:
	find link params panels position service app cli tools sim tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
