# The two everyday commands: `make run` and `make test`. Both install what is missing first.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = cmake make g++ pkg-config qt6-base-dev qt6-base-private-dev qt6-serialport-dev \
           qt6-qpa-plugins libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev fonts-dejavu-core
# The line gateway's client library, the broker its tests start and the certificates they make;
# `make package`'s tools (the man pages, the hardening flags, the checks of the AppStream metadata and the package).
PACKAGES += libmosquitto-dev libssl-dev libsystemd-dev mosquitto openssl perl dpkg-dev appstream lintian
# The gateway's Modbus TCP face (Qt Serial Bus) and the outside readers its tests check it and the
# metrics with: a Modbus TCP client and the Prometheus text parser.
PACKAGES += qt6-serialbus-dev qt6-websockets-dev python3-pymodbus python3-serial python3-serial-asyncio python3-prometheus-client
# The change history's Qt SQL drivers, and the servers and readers its tests check it with.
PACKAGES += libqt6sql6-sqlite libqt6sql6-psql postgresql sqlite3
# The trend window's charts; Debian's qt6-charts-dev needs the OpenGL module's CMake files too.
PACKAGES += qt6-charts-dev libqt6opengl6-dev
# The commissioning report's tests read its PDF from outside: pdftotext, pdfinfo and pdftoppm.
PACKAGES += poppler-utils
# Only `make fuzz` needs clang and libFuzzer: `make test` works without them.
FUZZ_PACKAGES = clang-14 libfuzzer-14-dev
FUZZ_SECONDS ?= 60
# The sanitizer run: a UBSan report aborts the test that hit it (ASan always does; leak
# checking stays on, the suite has none).
SANITIZER_ENV = UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all deps build run test bench screenshots format clean
.PHONY: fuzz-deps fuzz asan-test
.PHONY: package

all: build

deps:
	@scripts/install-deps.sh $(PACKAGES)

# The dev preset builds into build/; another BUILD gets the same settings by hand.
$(BUILD)/CMakeCache.txt: | deps
ifeq ($(BUILD),build)
	cmake --preset dev
else
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPX550_DEBIAN_BUILDFLAGS=ON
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
	find files link params panels position service gateway app cli tools sim tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)

fuzz-deps:
	@scripts/install-deps.sh $(FUZZ_PACKAGES)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset).
build-asan/CMakeCache.txt: | deps
	cmake --preset asan

# A test aborted by a sanitizer can leave its px550-sim holding ctest's output pipe: the
# time-out keeps that from stalling the run.
asan-test: deps build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) \
	    ctest --output-on-failure --timeout 300 -j $(JOBS)

# The libFuzzer targets (the fuzz preset), each run for FUZZ_SECONDS; any finding fails.
build-fuzz/CMakeCache.txt: | deps fuzz-deps
	cmake --preset fuzz

fuzz: deps fuzz-deps build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target px550_fuzzers
	scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# The Debian package (packaging/): $(BUILD)/px550_<version>_<arch>.deb, then the checks of
# its AppStream metadata and Debian's own of the package. Any error or warning fails; the
# informational notes are shown, not counted.
package: build
	rm -f $(BUILD)/px550_*.deb
	cd $(BUILD) && cpack -G DEB
	appstreamcli validate --no-net $(BUILD)/packaging/org.px550.PX550.metainfo.xml
	lintian --display-info --fail-on error,warning $(BUILD)/px550_*.deb
