# Build and test entry points. Both targets install what is missing first
# (Debian packages), then configure with CMake + Ninja.
PKGS := cmake ninja-build g++ make libgtest-dev liblzo2-dev libsdl2-dev libimgui-dev \
        binutils-m68k-linux-gnu crasm zlib1g-dev python3 pkg-config \
        xvfb xauth xdotool imagemagick x11-utils python3-pil ffmpeg mtools stymulator \
        libavcodec-dev libavutil-dev fusefat dosfstools acl e2fsprogs
BUILD ?= build
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build run test test-sanitize fuzz format clean

all: build

deps:
	@missing=""; for p in $(PKGS) $(EXTRA_PKGS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program reads and writes Ostra.ini, shot/, Sound/ and MemoryShot/ in its
# working folder: it runs in a folder of its own so that nothing lands in the
# checkout.
RUN_DIR ?= $(BUILD)/run
run: build
	mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && $(abspath $(BUILD))/ostra $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRA_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

fuzz:
	$(MAKE) deps EXTRA_PKGS=clang
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRA_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)

# The house formatting (.clang-format) over every C and C++ file in the tree.
format:
	$(MAKE) deps EXTRA_PKGS=clang-format
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf build build-asan build-fuzz
