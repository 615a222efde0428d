# The two set-up commands: `make run` and `make check`. Both install what is missing first.
PRESET ?= $(if $(CI),ci,default)
# Where a preset builds: CMakePresets.json says it, and only there. Asked when a recipe runs,
# after `deps` has installed cmake.
preset_dir = $(shell cmake -DPRESET=$(1) -P tools/preset-dir.cmake)
BUILD_DIR = $(call preset_dir,$(PRESET))
WEB_DIR = $(call preset_dir,web)
RELEASE_DIR = $(call preset_dir,release)
SANITIZE_DIR = $(call preset_dir,sanitize)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# `make run ARGS="--screen 1080x1920"` passes flags to the game.
ARGS ?=
# `make install` honours PREFIX and DESTDIR (GNU install directories below PREFIX).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build configure game run check lint bench sanitize fuzz format clean install uninstall web deps-web serve-web check-web bench-web deb

all: build

deps:
	@bash tools/install-deps.sh

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

configure: deps
	@cmake --preset $(PRESET) >/dev/null

# The game and its assets only, without the tests and benchmarks.
game: configure
	@cmake --build --preset $(PRESET) --target zorna-quiz zq_questions zq_manual -j $(JOBS)

run: game
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "zorna-quiz: no display to open a window on; to play without one: $(BUILD_DIR)/zorna-quiz --headless --script FILE" >&2; \
	else ./$(BUILD_DIR)/zorna-quiz $(ARGS); fi

install: game
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall: game
	@DESTDIR="$(DESTDIR)" bash tools/uninstall.sh $(BUILD_DIR) "$(PREFIX)"

# A Debian package of the release build: build-release/package/zorna-quiz_VERSION_ARCH.deb.
deb: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target zorna-quiz zq_questions zq_manual -j $(JOBS)
	@rm -f $(RELEASE_DIR)/package/*.deb
	@cd $(RELEASE_DIR) && cpack -B package >&2
	@lintian --fail-on error $(RELEASE_DIR)/package/*.deb >&2
	@ls $(RELEASE_DIR)/package/*.deb

# Every test, then the lint: landing on main runs this, so nothing lands that CI would reject.
check: build
	@ctest --preset $(PRESET) -j $(JOBS)
	@bash tools/lint.sh $(BUILD_DIR) $(JOBS)
	@# The browser tests too, where their toolchain is installed (CI runs them as a step of their own).
	@if [ -n "$(CI)" ]; then :; \
	elif command -v emcc >/dev/null && command -v chromium >/dev/null && command -v npm >/dev/null; then \
	  $(MAKE) --no-print-directory check-web; \
	else echo "check: the browser build's tests need emscripten and Chromium: make check-web installs them and runs them" >&2; fi

# The game in the browser: build-web/site/ (the web preset's folder) is a folder of static files.
deps-web:
	@bash tools/install-deps.sh web

web: deps-web tests/web/node_modules/.package-lock.json
	@PRESET=$(PRESET) BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) bash tools/build-web.sh

serve-web: web
	@node tools/serve-web.mjs $(WEB_DIR)/site $(or $(PORT),8080)

# The browser tests' npm packages (playwright-core; it drives Debian's Chromium, it downloads none).
tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json | deps-web
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error >&2

check-web: web
	@cd tests/web && ZQ_SITE_DIR="$(CURDIR)/$(WEB_DIR)/site" node --test frames-count.test.mjs e2e.test.mjs a11y.test.mjs rest-package.test.mjs && \
	  ZQ_SITE_DIR="$(CURDIR)/$(WEB_DIR)/site" node --test phone.test.mjs

bench-web: web
	@ZQ_SITE_DIR="$(CURDIR)/$(WEB_DIR)/site" node bench/web.mjs

# clang-format check and clang-tidy over the project's sources; fails on any finding.
lint: configure
	@bash tools/lint.sh $(BUILD_DIR) $(JOBS)

# Release build, then the game beside the floor program; prints the figures as a table.
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@bash bench/run.sh $(RELEASE_DIR)

sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS)

# The fuzz targets for longer than the suite's brief runs: FUZZ_SECONDS each (default 300), each
# with room for its whole input (a box: 4 KiB; a question file: 1 MiB).
# Whatever they find is written to build-sanitize/tests/fuzz-NAME/; keep it under tests/fuzz/NAME/.
FUZZ_SECONDS ?= 300
fuzz: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize --target zq_fuzz_box zq_fuzz_bank -j $(JOBS)
	@for t in box:4096 bank:1048576; do len=$${t#*:}; t=$${t%%:*}; w=$(SANITIZE_DIR)/tests/fuzz-$$t; \
	  $(SANITIZE_DIR)/tests/zq_fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$len \
	    -artifact_prefix=$$w/ $$w/corpus tests/fuzz/$$t $$w/seeds 2> $$w/log.txt \
	  || { tail -n 60 $$w/log.txt >&2; exit 1; }; tail -n 2 $$w/log.txt >&2; done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every build folder: build/ and build-*/ (each preset's, the browser's included).
clean:
	@rm -rf build/ build-*/
