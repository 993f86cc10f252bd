# Kob: set-up, build, run and test. See README.md.
PACKAGES := build-essential cmake pkg-config libsdl2-dev libboost-context-dev libpng-dev zlib1g-dev \
            libgtest-dev libgmock-dev libbenchmark-dev xfonts-shinonome \
            libvterm-dev
TEST_PACKAGES := xvfb xdotool x11-utils imagemagick clang libclang-rt-dev openbox
DEB_PACKAGES := debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream
# The benchmark's outside probe (X damage reports, XTest keys), and the peers it measures Kob against:
# those are installed when they can be and skipped otherwise.
BENCH_PACKAGES := x11-xserver-utils libx11-dev libxtst-dev libxdamage-dev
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

.PHONY: run test bench build deps test-deps bench-deps deb-deps clean install uninstall deb fuzz screenshots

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
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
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

# Each libFuzzer target for SECONDS seconds (clang), with a line of executions and coverage for each.
fuzz: test-deps
	fuzz/run.sh $(SECONDS) $(FUZZ_BUILD)

test: test-deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKOB_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 300

bench-deps: test-deps
	$(call install_missing,$(BENCH_PACKAGES))
	-$(call install_missing,$(PEER_PACKAGES))

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKOB_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j$(JOBS)
	bench/compare.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(FUZZ_BUILD)
