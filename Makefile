# Two commands for a new user: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
TEST_PACKAGES := cmake g++ libgtest-dev libvterm-dev nodejs pkg-config
FUZZ_PACKAGES := clang libclang-rt-dev
FUZZ_SECONDS ?= 15
BENCH_PACKAGES := cmake g++ libvterm-dev libncurses-dev pkg-config strace

# The web build: Debian's emscripten, the PC font pack's VGA font, and Chromium for its tests.
WEB_PACKAGES := emscripten fonts-pc nodejs
WEB_TEST_PACKAGES := $(WEB_PACKAGES) chromium cmake g++
WEB_BUILD := build-web
# The page a user builds takes the compiler's warnings as warnings; its tests fail on them.
WEB_WERROR ?= OFF
WEB_SITE := $(WEB_BUILD)/site
WEB_FONT := /usr/share/fonts/pc/Px_IBM_VGA9.ttf
WEB_FONT_LICENCE := /usr/share/doc/fonts-pc/copyright
# Debian's emscripten runs on Node with Debian's module path.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

PREFIX ?= /usr/local

.PHONY: run test test-deps board-entries-npm packages test-sanitize fuzz bench bench-scale bench-build build release install deb clean web web-npm test-web cross test-cross dist wine-prefix zip-windows windows-reference-pages wine-terminal-pages

# Builds a release binary and starts it in build-release/run, beside the pictures.
run: release
	cd build-release/run && ../quelm

release:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build build-release -j $(JOBS)

# The tests' program looks for installed pictures in the build tree only.
build:
	cmake -S . -B build -DQUELM_WERROR=ON -DQUELM_REQUIRE_E2E=ON -DQUELM_INSTALLED_PICTURES=$(CURDIR)/build/share/quelm >/dev/null
	cmake --build build -j $(JOBS)

# Installs what the tests need (as root), builds, and runs every test.
test: test-deps build
	cd build && ctest --output-on-failure -j $(JOBS)

test-deps:
	@$(MAKE) --no-print-directory packages PACKAGES="$(TEST_PACKAGES)"
	@$(MAKE) --no-print-directory board-entries-npm

# The Hjson parser that ENiGMA½ reads its menus with, which the test of the
# README's board entries uses, as the lock file pins it.
BOARD_ENTRIES := tests/board_entries
board-entries-npm:
	@command -v npm >/dev/null || $(MAKE) --no-print-directory packages PACKAGES=npm
	@if [ ! -f $(BOARD_ENTRIES)/node_modules/.package-lock.json ] || [ $(BOARD_ENTRIES)/package-lock.json -nt $(BOARD_ENTRIES)/node_modules/.package-lock.json ]; then \
	  cd $(BOARD_ENTRIES) && npm ci --no-audit --no-fund --loglevel=error; \
	fi

# A package named PACKAGE:ARCH is another architecture's (Debian's multiarch):
# dpkg learns the architecture before apt-get looks for it.
packages:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  foreign=$$(for p in $$missing; do case $$p in *:*) echo "$${p#*:}";; esac; done | sort -u); \
	  if [ "$$(id -u)" = 0 ]; then \
	    for arch in $$foreign; do dpkg --add-architecture $$arch; done; \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(APT_OPTIONS) $$missing >/dev/null; \
	  else \
	    echo "The build needs:$$missing. Run:$$(for arch in $$foreign; do printf ' sudo dpkg --add-architecture %s &&' $$arch; done) sudo apt-get update && sudo apt-get install$(if $(APT_OPTIONS), $(APT_OPTIONS))$$missing"; exit 1; \
	  fi; \
	fi

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, built by clang.
test-sanitize: test-deps
	@$(MAKE) --no-print-directory packages PACKAGES="$(FUZZ_PACKAGES)"
	CC=clang CXX=clang++ cmake -S . -B build-asan -DQUELM_WERROR=ON -DQUELM_SANITIZE=ON -DQUELM_REQUIRE_E2E=ON -DCMAKE_BUILD_TYPE=Debug -DQUELM_INSTALLED_PICTURES=$(CURDIR)/build-asan/share/quelm >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The binary, the man page and the pictures, under $(PREFIX).
install: release
	cmake --install build-release

# A Debian package of the program, its man page, pictures, licence and
# changelog, checked by lintian (whose errors fail the build).
DEB_PACKAGES := cmake g++ dpkg-dev lintian
deb:
	@$(MAKE) --no-print-directory packages PACKAGES="$(DEB_PACKAGES)"
	@deb=$$(JOBS=$(JOBS) packaging/build-deb.sh) && echo "built $$deb" && \
	  lintian --fail-on error $$deb

# Builds for other processors and systems, made on this machine with Debian's
# cross compilers and tested here under an emulator. Each target T builds in
# build-T/ from cmake/toolchains/T.cmake, and names the Debian packages that
# build it (CROSS_PACKAGES_T), those that its tests add (CROSS_TEST_PACKAGES_T),
# the make target that readies this machine to start its programs
# (CROSS_RUNNER_T), what its tests' environment needs (CROSS_TEST_ENV_T), and
# apt-get's options for installing them (CROSS_APT_OPTIONS_T).
# The ARM tests use the target's own GoogleTest and libvterm from Debian's
# archive (PACKAGE:ARCH), not copies built here; Debian has no Windows
# GoogleTest, so the Windows tests build it from Debian's sources.
CROSS_TARGETS := windows arm64 armhf
# Windows on x86-64: mingw-w64, and wine runs the tests. wine64 recommends
# wine32, which apt takes from any architecture dpkg knows: where that is armhf
# (as after test-cross-armhf) it would be the ARM wine, so Recommends stay out.
CROSS_PACKAGES_windows := cmake g++-mingw-w64-x86-64-posix
# The console's cells are held against the pages that this machine's own
# build shows in a terminal at the same keys (written before the tests), and
# quelm.exe is then run under wine in a terminal too (after them).
CROSS_TEST_PACKAGES_windows := googletest wine wine64 g++ libgtest-dev libvterm-dev pkg-config
CROSS_APT_OPTIONS_windows := --no-install-recommends
CROSS_RUNNER_windows := wine-prefix
CROSS_TEST_ENV_windows = $(WINE_ENV)
CROSS_BEFORE_TESTS_windows := windows-reference-pages
CROSS_AFTER_TESTS_windows := wine-terminal-pages
# Linux on ARM, 64 and 32 bits: Debian's cross compilers, and qemu-user runs
# the tests.
CROSS_PACKAGES_arm64 := cmake g++-aarch64-linux-gnu
CROSS_TEST_PACKAGES_arm64 := libgtest-dev:arm64 libvterm-dev:arm64 pkg-config qemu-user qemu-user-binfmt
CROSS_RUNNER_arm64 := qemu-binfmt-aarch64
CROSS_PACKAGES_armhf := cmake g++-arm-linux-gnueabihf
CROSS_TEST_PACKAGES_armhf := libgtest-dev:armhf libvterm-dev:armhf pkg-config qemu-user qemu-user-binfmt
CROSS_RUNNER_armhf := qemu-binfmt-arm
# Those that are Linux distributions' architectures, packaged by `make deb-T`.
DEB_CROSS_TARGETS := arm64 armhf

# As the build/ folder is for `make test`: warnings fail, and the program
# looks for installed pictures in its build tree only (on Windows it looks
# beside quelm.exe). The toolchain is named once, when the folder is made.
cross-configure = cmake -S . -B build-$(1) \
  $(if $(wildcard build-$(1)/CMakeCache.txt),,--toolchain cmake/toolchains/$(1).cmake) \
  -DQUELM_WERROR=ON \
  $(if $(filter windows,$(1)),,-DQUELM_INSTALLED_PICTURES=$(CURDIR)/build-$(1)/share/quelm)

# The program for every cross target: build-T/quelm (build-windows/quelm.exe).
cross: $(addprefix cross-,$(CROSS_TARGETS))
cross-%:
	@$(MAKE) --no-print-directory packages PACKAGES="$(CROSS_PACKAGES_$*)"
	$(call cross-configure,$*) -DQUELM_TESTS=OFF >/dev/null
	cmake --build build-$* -j $(JOBS) --target quelm

# Every test of every cross target, each target's run by its emulator.
test-cross: $(addprefix test-cross-,$(CROSS_TARGETS))
test-cross-%:
	@$(MAKE) --no-print-directory packages PACKAGES="$(CROSS_PACKAGES_$*) $(CROSS_TEST_PACKAGES_$*)" \
	  APT_OPTIONS="$(CROSS_APT_OPTIONS_$*)"
	@$(MAKE) --no-print-directory $(CROSS_RUNNER_$*)
	$(call cross-configure,$*) -DQUELM_TESTS=ON -DQUELM_REQUIRE_E2E=ON >/dev/null
	cmake --build build-$* -j $(JOBS)
	$(if $(CROSS_BEFORE_TESTS_$*),@$(MAKE) --no-print-directory $(CROSS_BEFORE_TESTS_$*))
	cd build-$* && $(CROSS_TEST_ENV_$*) ctest --output-on-failure -j $(JOBS)
	$(if $(CROSS_AFTER_TESTS_$*),@$(MAKE) --no-print-directory $(CROSS_AFTER_TESTS_$*))

# The kernel starts another processor's programs under qemu-user once its
# binfmt_misc knows their format. Debian's qemu-user-binfmt ships the entries
# for systemd to register at boot; where nothing did (a container, a fresh CI
# machine), they are registered here, as root.
BINFMT := /proc/sys/fs/binfmt_misc
qemu-binfmt-%:
	@if [ ! -e $(BINFMT)/qemu-$* ]; then \
	  if [ "$$(id -u)" != 0 ]; then \
	    echo "The kernel does not start $* programs under qemu-user yet. Run as root: make $@"; exit 1; \
	  fi; \
	  mountpoint -q $(BINFMT) || mount -t binfmt_misc binfmt_misc $(BINFMT); \
	  cat /usr/lib/binfmt.d/qemu-$*.conf >$(BINFMT)/register; \
	fi

# Wine keeps the Windows it runs programs in, a "prefix", in a folder of the
# build's own. Its first start makes it (wineboot: a minute or more on a busy
# machine), which is done here, once, and waited for, so that no test's first
# program waits for it instead. WINEDEBUG=-all keeps wine's own notes off the
# tests' output.
# The programs are 64-bit, so they are started by wine's 64-bit loader itself
# (as the toolchain file has CTest do), never through /usr/bin/wine, which
# prefers the 32-bit loader whenever one is installed. Making a prefix still
# starts the 32-bit loader beside it once (for the 32-bit half of Windows): a
# 32-bit wine for another processor there (wine32:armhf) would run under qemu
# and hang, so it stops the run with what to do instead.
WINE_LOADER_DIR := /usr/lib/wine
WINE = $(firstword $(wildcard $(WINE_LOADER_DIR)/wine64) wine64)
WINE_PREFIX := $(CURDIR)/build-windows/wine
WINE_ENV = WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all WINELOADER=$(WINE)
wine-prefix:
	@wine32=$(WINE_LOADER_DIR)/wine; \
	elf() { od -An -tx1 -j$$1 -N$$2 $$wine32 | tr -d ' \n'; }; \
	if [ -f $$wine32 ] && [ "$$(elf 0 4)" = 7f454c46 ] && [ "$$(elf 18 2)" != 0300 ]; then \
	  echo "$$wine32 is a 32-bit wine for another processor ($$(dpkg -S $$wine32 2>/dev/null | cut -d: -f1,2)): wine would start it under qemu and hang. Remove it (apt-get remove wine32:ARCH); the tests need only wine64."; exit 1; \
	fi
	@if [ ! -f $(WINE_PREFIX)/system.reg ]; then \
	  echo "Making wine's Windows in $(WINE_PREFIX) (its first start is slow)"; \
	  mkdir -p $(WINE_PREFIX); \
	  $(WINE_ENV) $(WINE) wineboot --init >/dev/null 2>&1; \
	  $(WINE_ENV) wineserver --wait; \
	  [ -f $(WINE_PREFIX)/system.reg ] || { echo "wine could not make its Windows in $(WINE_PREFIX)"; exit 1; }; \
	fi

# The walk through every page of the main menu, a picture and both forms, as
# this machine's build shows it in a terminal (read back by libvterm): the
# pages that the Windows console tests find in the console's cells.
TERMINAL_PAGES := build/tests/quelm_terminal_pages
windows-reference-pages:
	cmake -S . -B build -DQUELM_WERROR=ON -DQUELM_REQUIRE_E2E=ON -DQUELM_INSTALLED_PICTURES=$(CURDIR)/build/share/quelm >/dev/null
	cmake --build build -j $(JOBS) --target quelm quelm_terminal_pages
	$(TERMINAL_PAGES) build-windows/linux-terminal.pages build/quelm

# quelm.exe under wine in a terminal, as a person sees it there: the same
# walk, cell for cell, allowing for what wine's console does otherwise there
# (see tests/terminal_pages), the terminal's modes given back;
# and Ctrl-C at the menu, which wine hands over from a terminal as the
# console's break.
wine-terminal-pages:
	$(WINE_ENV) $(TERMINAL_PAGES) --wine build-windows/wine-terminal.pages $(WINE) $(CURDIR)/build-windows/quelm.exe
	$(WINE_ENV) $(TERMINAL_PAGES) --wine --break ctrl-c build-windows/wine-break.pages $(WINE) $(CURDIR)/build-windows/quelm.exe

# The packages: the Debian package for this machine and for each Linux
# cross target, and the Windows zip.
dist: deb $(addprefix deb-,$(DEB_CROSS_TARGETS)) zip-windows

# A Debian package for another architecture, as `make deb` makes it. The
# target's C++ library, from Debian's archive, tells dpkg-shlibdeps what the
# program depends on there.
deb-%:
	@$(MAKE) --no-print-directory packages PACKAGES="$(DEB_PACKAGES) $(CROSS_PACKAGES_$*) libstdc++6:$*"
	@deb=$$(JOBS=$(JOBS) packaging/build-deb.sh $*) && echo "built $$deb" && \
	  lintian --fail-on error $$deb

# quelm_VERSION_windows-x64.zip: the program, the pictures beside it, the
# README's Windows section and the licence.
ZIP_PACKAGES := zip
zip-windows: cross-windows
	@$(MAKE) --no-print-directory packages PACKAGES="$(ZIP_PACKAGES)"
	@zip=$$(packaging/build-windows-zip.sh) && echo "built $$zip"

# Each fuzzer for FUZZ_SECONDS from the committed corpus; a finding fails the run.
fuzz:
	@$(MAKE) --no-print-directory packages PACKAGES="$(FUZZ_PACKAGES)"
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUELM_WERROR=ON -DQUELM_FUZZ=ON -DQUELM_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	@for target in build-fuzz/fuzz/*_fuzz; do \
	  name=$$(basename $$target _fuzz); found=$$(mktemp -d); \
	  echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 $$found $(CURDIR)/fuzz/corpus/$$name 2>fuzz-$$name.log \
	    || { tail -n 40 fuzz-$$name.log; rm -rf $$found; exit 1; }; \
	  tail -n 1 fuzz-$$name.log; rm -rf $$found fuzz-$$name.log; \
	done

# Each figure beside its peers', measured in BENCH_ROUNDS rounds (default 5) with
# the ratio taken in each round; BENCH_FILTER picks groups by name (e.g. ansi).
bench: bench-build
	build-bench/bench/quelm_bench $(BENCH_FILTER)

# Callers per machine: SCALE_N sessions at once (default 1 100 1000 2000), each in a pty.
# Heavy: run it on a quiet machine; it is not part of `make bench` nor of CI.
bench-scale: bench-build
	build-bench/bench/quelm_bench_scale $(SCALE_N)

bench-build:
	@$(MAKE) --no-print-directory packages PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B build-bench -DQUELM_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF -DQUELM_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)

# The page as a static folder, $(WEB_SITE): serve it with `python3 -m http.server`.
web: web-npm
	@$(MAKE) --no-print-directory packages PACKAGES="$(WEB_PACKAGES)"
	$(EMSCRIPTEN_ENV) emcmake cmake -S web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUELM_WERROR=$(WEB_WERROR) >/dev/null
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	rm -rf $(WEB_SITE)
	mkdir -p $(WEB_SITE)/pictures $(WEB_SITE)/fonts
	cp web/page/* $(WEB_BUILD)/quelm.js $(WEB_BUILD)/quelm.wasm $(WEB_SITE)/
	cp web/node_modules/@xterm/xterm/lib/xterm.js web/node_modules/@xterm/xterm/css/xterm.css $(WEB_SITE)/
	cp web/node_modules/@xterm/xterm/LICENSE $(WEB_SITE)/xterm-LICENSE.txt
	cp pictures/*.ans $(WEB_SITE)/pictures/
	cp $(WEB_FONT) $(WEB_SITE)/fonts/
	cp $(WEB_FONT_LICENCE) $(WEB_SITE)/fonts/LICENSE.txt
	@echo "The page is in $(WEB_SITE): cd $(WEB_SITE) && python3 -m http.server"

# The page's npm packages, as the lock file pins them.
web-npm:
	@command -v npm >/dev/null || { echo "The web build needs Node.js with npm."; exit 1; }
	@if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then \
	  cd web && npm ci --no-audit --no-fund --loglevel=error; \
	fi

# The page in headless Chromium: keys typed, the terminal read back cell by cell.
test-web:
	@$(MAKE) --no-print-directory packages PACKAGES="$(WEB_TEST_PACKAGES)"
	@$(MAKE) --no-print-directory web WEB_WERROR=ON
	cmake -S . -B build -DQUELM_WERROR=ON -DQUELM_REQUIRE_E2E=ON >/dev/null
	cmake --build build -j $(JOBS) --target quelm_dump_screens
	cd web && node --test test/*.test.mjs

clean:
	rm -rf build build-release build-asan build-fuzz build-bench build-deb quelm_*.deb $(WEB_BUILD) \
	  $(addprefix build-,$(CROSS_TARGETS)) $(addprefix build-deb-,$(DEB_CROSS_TARGETS)) quelm_*_windows-x64.zip
