# make run   - install what is missing, build, start Chronvale
# make test  - install what is missing, build, run every test headless
# make bench - build and run the benchmarks; benchmarks/idle-cost.sh [build] measures the idle
#              tray-only instance (start to tray, Rss/Pss, libraries mapped) under its own X server;
#              benchmarks/sync-vs-vdirsyncer.sh [build] times chronvale --sync and vdirsyncer on one
#              calendar of 10,000 events of a private Radicale: first sync, and with nothing changed
# make sanitize - build with AddressSanitizer and UBSan in build-asan and run every test
# make install [PREFIX=/usr/local] [DESTDIR=...] - build and install
# make deb   - build a Debian package of the program in build/
# make fuzz  - build a libFuzzer target for each reader of outside bytes (calendar file, task and
#              priority files, WAV sounds, help file, iCalendar) with clang in build-fuzz and run
#              each for FUZZ_RUNS inputs; fails on any crash or hang (not part of make test).
#              FUZZ_TARGETS=wavfile runs only that one. Inputs are kept short where each byte costs
#              time but adds no new paths (task and help files 512 bytes, iCalendar 1024, four of
#              its 256-byte read parts, the others 4096); FUZZ_MAX_LEN=n sets one length for all.
#              A smaller AddressSanitizer quarantine and shorter allocation stacks make the runs of
#              the string-heavy readers about twice as fast; overflows and late uses are still found.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local
FUZZ_RUNS ?= 1000000
FUZZ_MAX_LEN ?=
FUZZ_TARGETS ?= calendarfile helpfile icalendar taskfile wavfile

.PHONY: all deps build run test bench sanitize install deb fuzz clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "chronvale: no graphical display found (DISPLAY and WAYLAND_DISPLAY are unset); run it inside a desktop session."; \
	  exit 1; \
	fi
	$(BUILD)/src/chronvale

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/benchmarks/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; QT_QPA_PLATFORM=offscreen "$$b" || exit 1; fi; \
	done

sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/chronvale_*.deb

fuzz:
	@scripts/install-deps.sh fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCHRONVALE_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  len=$(FUZZ_MAX_LEN); \
	  [ -n "$$len" ] || case $$t in \
	    taskfile|helpfile) len=512;; \
	    icalendar) len=1024;; \
	    *) len=4096;; \
	  esac; \
	  echo "== fuzz_$$t (inputs up to $$len bytes)"; mkdir -p build-fuzz/corpus/$$t; \
	  ASAN_OPTIONS=quarantine_size_mb=32:malloc_context_size=8$${ASAN_OPTIONS:+:$$ASAN_OPTIONS} \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 build-fuzz/fuzz/fuzz_$$t -runs=$(FUZZ_RUNS) \
	    -max_len=$$len -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/fuzz_$$t- build-fuzz/corpus/$$t fuzz/seeds/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
