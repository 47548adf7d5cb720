SHELL := /bin/bash
# The few commands of this project. `make demo`, `make view` and `make test`
# each check for (and, as root with apt-get, install) what they need first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

CONFIGURE      = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON \
                 -DCMAKE_CXX_COMPILER=g++ -DCMAKE_INSTALL_PREFIX=$(PREFIX)
# The sanitizer build also compiles the benchmarks (without running them), so
# that a change which breaks one is caught by `make test`.
CONFIGURE_ASAN = cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWARNINGS_AS_ERRORS=ON \
                 -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=ON -DBUILD_BENCH=ON

FUZZ_SECONDS ?= 60

CONFIGURE_FUZZ = cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
                 -DBUILD_FUZZ=ON -DBUILD_TESTING=OFF

.PHONY: deps build demo view test test-fast test-asan bench pictures fuzz install uninstall clean

deps:
	@tools/ensure-deps

build: deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

demo: deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target zorvik
	@./$(BUILD)/demo/zorvik

view: deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target fileview
	@./$(BUILD)/fileview/fileview

# Every test: the g++ build, then the same tests built by clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-fast test-asan

test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

test-asan: deps
	@$(CONFIGURE_ASAN) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The benchmarks are built only when asked for: this turns them on in $(BUILD).
bench: deps
	@$(CONFIGURE) -DBUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done

# Pictures of the programs' real screens for the README, taken in tmux.
pictures: deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target screen_picture zorvik
	@mkdir -p docs
	./$(BUILD)/tests/screen_picture docs/zorvik.svg ./$(BUILD)/demo/zorvik \
	  'wait:Enter !' key:Enter wait:Pasyvus 'text:Labas! Čia rašau' 'wait:Labas! Čia rašau'
	@cmake --build $(BUILD) -j $(JOBS) --target fileview
	./$(BUILD)/tests/screen_picture docs/fileview.svg ./$(BUILD)/fileview/fileview \
	  wait:Zorvik text:docs/pavyzdys.txt key:Enter 'wait:(t/n)' key:t wait:puslapis

# Each fuzz target for FUZZ_SECONDS (default 60), keeping its corpus between runs.
fuzz: deps
	@$(CONFIGURE_FUZZ) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/tests/fuzz/*_fuzz; do \
	  name=$$(basename $$f); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 $(FUZZ_BUILD)/corpus/$$name 2>&1 \
	    | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done' ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/zorvik" "$(DESTDIR)$(PREFIX)/bin/fileview" \
	      "$(DESTDIR)$(PREFIX)/share/man/man1/zorvik.1" "$(DESTDIR)$(PREFIX)/share/man/man1/fileview.1"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
