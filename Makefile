# Velmora: the two set-up commands (run, test) and the benchmarks. Every target installs what
# is missing first, so each works on a fresh Debian 12 machine.
BUILD ?= build
# Compiler jobs: one per core, but no more than one per 1.5 GiB of available memory (the
# template-heavy sources need about that each at peak).
JOBS ?= $(shell awk -v n=$$(nproc) '/MemAvailable/ {j = int($$2 / 1572864); if (j < 1) j = 1; print (j < n ? j : n)}' /proc/meminfo)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: deps ui configure build packs run install test test-asan test-tsan bench fuzz soak clean

deps:
	@bash scripts/install-deps
	@bash scripts/install-ui-deps
	@bash scripts/install-mcp-client-deps
	@bash scripts/install-pos-lexicon

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_ONLY= $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The thesaurus and lemmatiser packs built from Debian's data, and a local mirror of the
# catalogue's spelling dictionaries, in $(BUILD)/packs (packages/pack-builder/SOURCES.md).
packs: build
	@bash scripts/build-packs $(BUILD)

# The window application (without a display: one line pointing at velmora-invoke), its
# language packs and dictionaries installed from $(BUILD)/packs through the download road.
run: packs
	@bash scripts/run-app $(BUILD)

# Into PREFIX (DESTDIR honoured): the programs, resources, launcher, icon and .velm file type.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)
	@update-mime-database $(DESTDIR)$(PREFIX)/share/mime >/dev/null 2>&1 || true
	@update-desktop-database $(DESTDIR)$(PREFIX)/share/applications >/dev/null 2>&1 || true

CTEST_ARGS ?=

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 $(CTEST_ARGS)

test-asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_FLAGS="-DVELMORA_SANITIZE=ON"

# The window application's e2e suites are left out: GTK, GLib and WebKit are not built for
# ThreadSanitizer, so it reports their own threads and slows the webview past its time limits.
test-tsan:
	@TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp $(TSAN_OPTIONS)" $(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_FLAGS="-DVELMORA_TSAN=ON" CTEST_ARGS="-LE e2e"

# BENCH_PROJECT: a project folder to measure instead of the generated one, e.g. one written by
# build-bench/bench/velmora-corpus DIR --documents 8000 (bench/README.md).
bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DVELMORA_TESTS=OFF -DVELMORA_ONLY= >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash bench/run build-bench $(BENCH_PROJECT)

# The fuzz targets under AFL++ with the sanitizers, FUZZ_SECONDS (default 60) each, all at once.
fuzz: deps
	@bash fuzz/run-fuzz build-fuzz

# The reliability harnesses at length (make test runs their short forms).
soak: build
	@bash tests/reliability/soak $(BUILD)

clean:
	rm -rf build build-asan build-tsan build-bench
