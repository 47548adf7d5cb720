SHELL := /bin/bash
MAKEFLAGS += --no-print-directory
# The few commands of this project; `make` alone lists them. Each checks for
# (and, as root with apt-get, installs) what it needs first: the programs'
# commands need only CMake and a C++20 compiler.

# The programs as users build them: optimised, with the compiler CMake finds,
# warnings left as warnings, no tests.
PROGRAMS_BUILD ?= build-programs
# The tests' builds: g++ with warnings as errors, then clang++ with the sanitizers.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

CONFIGURE_PROGRAMS = cmake -S . -B $(PROGRAMS_BUILD)
CONFIGURE      = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON \
                 -DCMAKE_CXX_COMPILER=g++ -DBUILD_TESTING=ON
# The sanitizer build also compiles the benchmarks (without running them), so
# that a change which breaks one is caught by `make test`.
CONFIGURE_ASAN = cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWARNINGS_AS_ERRORS=ON \
                 -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=ON -DBUILD_BENCH=ON -DBUILD_TESTING=ON

FUZZ_SECONDS ?= 60

CONFIGURE_FUZZ = cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
                 -DBUILD_FUZZ=ON -DBUILD_TESTING=OFF

.PHONY: help programs demo view install uninstall deb test test-fast test-asan test-deps bench pictures fuzz clean

help:
	@echo 'make demo       builds and starts zorvik (needs CMake and a C++20 compiler)'
	@echo 'make view       builds and starts fileview (the same)'
	@echo 'make install    installs both programs, their manual pages and the pcconsole library (PREFIX=$(PREFIX), DESTDIR)'
	@echo 'make uninstall  removes what make install put there (the same PREFIX and DESTDIR)'
	@echo 'make deb        builds the Debian packages in $(PROGRAMS_BUILD)/ (needs dpkg-dev and file)'
	@echo 'make test       builds and runs every test, with g++ and with clang++ under the sanitizers'
	@echo '                (as root on Debian it installs the test tools first; JOBS=N, default $(JOBS))'
	@echo 'make bench      builds and runs the benchmarks'
	@echo 'make fuzz       runs each fuzz target for FUZZ_SECONDS (default $(FUZZ_SECONDS)) seconds'
	@echo 'make pictures   takes the screen pictures in docs/ from the programs in tmux'
	@echo 'make clean      removes every build folder'

# Configured once; the build configures again by itself when CMakeLists change.
programs:
	@tools/ensure-deps programs
	@test -f $(PROGRAMS_BUILD)/CMakeCache.txt || $(CONFIGURE_PROGRAMS) >/dev/null

demo: programs
	@cmake --build $(PROGRAMS_BUILD) -j $(JOBS) --target zorvik
	@./$(PROGRAMS_BUILD)/demo/zorvik

view: programs
	@cmake --build $(PROGRAMS_BUILD) -j $(JOBS) --target fileview
	@./$(PROGRAMS_BUILD)/fileview/fileview

install: programs
	@cmake --build $(PROGRAMS_BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(PROGRAMS_BUILD) --prefix $(PREFIX)

# What `make install` would put in place is staged in a scratch folder; each
# of those files is removed from PREFIX, and then the folders named after the
# project if they are left empty.
uninstall: programs
	@cmake --build $(PROGRAMS_BUILD) -j $(JOBS)
	@staged=$$(mktemp -d) && trap 'rm -rf "$$staged"' EXIT && \
	  DESTDIR="$$staged" cmake --install $(PROGRAMS_BUILD) --prefix $(PREFIX) >/dev/null && \
	  cd "$$staged" && \
	  find . ! -type d | sed 's|^\.||' | while read -r file; do rm -fv "$(DESTDIR)$$file"; done && \
	  find . -depth -type d \( -name zorvik -o -name pcconsole -o -name libpcconsole-dev \) | sed 's|^\.||' | \
	    while read -r folder; do rmdir --ignore-fail-on-non-empty "$(DESTDIR)$$folder" 2>/dev/null || true; done

deb: programs
	@tools/ensure-deps deb
	@cmake --build $(PROGRAMS_BUILD) -j $(JOBS)
	@cd $(PROGRAMS_BUILD) && cpack -G DEB >/dev/null
	@ls $(PROGRAMS_BUILD)/*.deb

# Every test: the g++ build, then the same tests built by clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-fast test-asan

test-deps:
	@tools/ensure-deps test

test-fast: test-deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

test-asan: test-deps
	@$(CONFIGURE_ASAN) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The benchmarks are built only when asked for: this turns them on in $(BUILD).
bench:
	@tools/ensure-deps bench
	@$(CONFIGURE) -DBUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done

# Pictures of the programs' real screens for the README, taken in tmux.
pictures:
	@tools/ensure-deps pictures
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target screen_picture zorvik
	@mkdir -p docs
	./$(BUILD)/tests/screen_picture docs/zorvik.svg ./$(BUILD)/demo/zorvik \
	  'wait:Enter !' key:Enter wait:Pasyvus 'text:Labas! Čia rašau' 'wait:Labas! Čia rašau'
	@cmake --build $(BUILD) -j $(JOBS) --target fileview
	./$(BUILD)/tests/screen_picture docs/fileview.svg ./$(BUILD)/fileview/fileview \
	  wait:Zorvik text:docs/pavyzdys.txt key:Enter 'wait:(t/n)' key:t wait:puslapis

# Each fuzz target for FUZZ_SECONDS (default 60), keeping its corpus between runs.
fuzz:
	@tools/ensure-deps fuzz
	@$(CONFIGURE_FUZZ) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/tests/fuzz/*_fuzz; do \
	  name=$$(basename $$f); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 $(FUZZ_BUILD)/corpus/$$name 2>&1 \
	    | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done' ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

clean:
	rm -rf $(PROGRAMS_BUILD) $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
