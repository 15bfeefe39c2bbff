# Entry points for people and CI; CMake + Ninja do the building.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

.PHONY: deps build demo test asan-test fuzz bench gallery clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/apps/zepdemo $(BUILD)/zepdemo.png

# Every named effect on one test picture: open $(BUILD)/gallery/index.html in a browser.
gallery: build
	$(BUILD)/apps/zepgallery $(BUILD)/gallery

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEP_SANITIZE=ON -DZEP_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The readers' fuzz targets (clang, libFuzzer), each run FUZZ_SECONDS (default 30).
fuzz: deps
	JOBS=$(JOBS) bash fuzz/run.sh

# The benchmarks compare against peer libraries (libvips); install them, then configure again
# so the peer comparisons are built in.
bench: deps
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || true; done

# Installing, packaging and the reference (see the README); DESTDIR is honoured by install.
.PHONY: install package docs
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/packages

docs: deps
	@bash scripts/install-deps.sh --docs
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) --target docs

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
