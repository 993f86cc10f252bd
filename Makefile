# Kob: set-up, build, run and test. See README.md.
# What the program needs; the tests and the benchmarks add their own. Of libarchive the build takes only
# the headers: the program opens libarchive13 (a dependency of libarchive-dev) when an archive is mounted.
PACKAGES := build-essential cmake pkg-config libsdl2-dev libboost-context-dev libpng-dev zlib1g-dev \
            xfonts-shinonome libvterm-dev libarchive-dev
# The disk image and archive tests make their data with, and check it by, tools Kob shares no code with.
TEST_PACKAGES := libgtest-dev libgmock-dev xvfb xdotool x11-utils imagemagick clang libclang-rt-dev openbox \
                 dosfstools mtools jlha-utils lhasa zip unzip
DEB_PACKAGES := debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream
# The benchmark's outside probe (X damage reports, XTest keys), and the peers it measures Kob against:
# those are installed when they can be and skipped otherwise.
BENCH_PACKAGES := libbenchmark-dev x11-xserver-utils libx11-dev libxtst-dev libxdamage-dev
PEER_PACKAGES := mc tmux xterm xfe pcmanfm
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
DEB_BUILD ?= build-deb
FUZZ_BUILD ?= build-fuzz
PREFIX ?= /usr/local
DESTDIR ?=
SECONDS ?= 60
# The test build and the fuzz build fail on any compiler warning (WERROR=OFF to look past one).
WERROR ?= ON
# More for the test build's configuration: .ci/run adds the benchmarks (-DKOB_BENCH=ON).
TEST_CMAKE_FLAGS ?=

.PHONY: run test bench build deps test-deps bench-build-deps bench-deps deb-deps clean install uninstall deb fuzz screenshots

# Installs only what is missing, through sudo when not root.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

deb-deps: deps
	$(call install_missing,$(DEB_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	      -DKOB_TESTS=OFF -DKOB_BENCH=OFF >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# The launcher ends with 0 when you end the shell ("Y:end", "Q:change"); KOB_SHELL_CODES=1 passes 111 and 99 on.
run: build
	@$(BUILD)/kob-launch

# The program, its launcher as `kob`, pictures, default kob.cfg, desktop entry, icon and manual page.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# Removes exactly what `make install` with the same PREFIX and DESTDIR put there.
uninstall: build
	tools/uninstall.sh $(BUILD) "$(DESTDIR)"

# A Debian package, built from a copy of the tree so nothing is written beside the worktree.
deb: deb-deps
	tools/makedeb.sh $(DEB_BUILD)

# The pictures under docs/ that the README shows, made by the headless machine from docs/screenshots/*.script.
screenshots: build
	tools/screenshots.sh $(BUILD)

# Each libFuzzer target for SECONDS seconds (clang), with a line of executions and coverage for each;
# SECONDS=0 only builds them.
fuzz: test-deps
	JOBS=$(JOBS) KOB_WERROR=$(WERROR) fuzz/run.sh $(SECONDS) $(FUZZ_BUILD)

test: test-deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKOB_SANITIZE=ON -DKOB_TESTS=ON \
	      -DKOB_WERROR=$(WERROR) $(TEST_CMAKE_FLAGS) >/dev/null
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 300

bench-build-deps: test-deps
	$(call install_missing,$(BENCH_PACKAGES))

bench-deps: bench-build-deps
	-$(call install_missing,$(PEER_PACKAGES))

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKOB_BENCH=ON -DKOB_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j$(JOBS)
	bench/compare.sh $(BENCH_BUILD)
	bench/idle.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(FUZZ_BUILD)
