# The few commands of this project. `make demo`, `make view` and `make test`
# each check for (and, as root with apt-get, install) what they need first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

CONFIGURE      = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON \
                 -DCMAKE_CXX_COMPILER=g++ -DCMAKE_INSTALL_PREFIX=$(PREFIX)
CONFIGURE_ASAN = cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWARNINGS_AS_ERRORS=ON \
                 -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=ON -DBUILD_BENCH=OFF

.PHONY: deps build demo view test test-fast test-asan bench clean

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
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	@$(CONFIGURE_ASAN) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
