# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing,
# configure and build first.

.PHONY: all deps build run test package test-asan test-tsan fuzz bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset default >/dev/null
	@cmake --build build

# With a display: VQTTS with the sample library (unpacked into the data folder at its first start).
# Chromium inside Qt WebEngine refuses to run as root unless its sandbox is off. Without a display
# the first sample script rendered to MP3; its path is printed.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  if [ "$$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi; \
	  build/bin/VQTTS; \
	else \
	  scripts/render-first-sample build; \
	fi

# The tests include the Debian package's: built, checked by lintian, installed, run and removed.
test: build
	@ctest --test-dir build --output-on-failure -j2

# build/vqtts_<version>_<arch>.deb
package: build
	@cmake --build build --target package

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build build-asan
	@ctest --test-dir build-asan --output-on-failure -j2

# The same tests with ThreadSanitizer (the sound engine's workers above all). The window tests
# (label ui) stay out: Chromium inside Qt WebEngine is not built for the sanitizer, so its threads
# report races the sanitizer cannot judge; the windows themselves run on one thread.
test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build build-tsan
	@ctest --test-dir build-tsan --output-on-failure -j2 -LE '^ui$$'

# libFuzzer targets; run one with e.g. build-fuzz/fuzz/fuzz_file_string -max_total_time=60
fuzz:
	@scripts/install-deps --fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build build-fuzz

bench: build
	@for b in build/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-asan build-tsan build-fuzz
