# Top-level driver: installs missing build packages, configures CMake into build/,
# and leaves the sealed package in build/dist/.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
# Reproducible builds: vrn-pkg derives the manual's keys from this epoch and the
# document; by default the time of the last commit, so one tree builds one package.
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
  COMMIT_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
  ifneq ($(COMMIT_EPOCH),)
    export SOURCE_DATE_EPOCH := $(COMMIT_EPOCH)
  endif
endif
# One line per purpose, so additions do not collide.
DEB_PACKAGES := cmake g++ make pkg-config libgtest-dev libbenchmark-dev tmux
DEB_PACKAGES += libcmark-gfm-dev libcmark-gfm-extensions-dev
DEB_PACKAGES += cups cups-client cups-bsd
# A FAT file system through FUSE for the tests of E, D and vrn-pkg on it.
DEB_PACKAGES += fusefat dosfstools
# The sanitizer and fuzz builds, make format, the manual pages' check and make package.
DEB_PACKAGES += clang libclang-rt-dev clang-format mandoc man-db dpkg-dev lintian

.PHONY: all deps configure build test run install clean fuzz sanitize fuzz-smoke format format-check package

all: build

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing </dev/null; \
	  else \
	    echo "missing packages; run: sudo apt-get update && sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) </dev/null

# The package manual in the viewer, from the sealed package as it ships.
run: build
	cd $(BUILD)/dist && ./VRN_DOC.EXE

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVRN_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer: every
# program the tests start, the sealed ones in dist/ too, is instrumented.
SANITIZE_ENV := ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
sanitize: deps
	@start=$$(date +%s); \
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRN_SANITIZE=ON -DVRN_BENCH=OFF && \
	cmake --build $(BUILD)-asan -j $(JOBS) && \
	(cd $(BUILD)-asan && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) </dev/null); rc=$$?; \
	echo "sanitize: $$(( $$(date +%s) - start )) s (build and suite)"; exit $$rc

# Each libFuzzer target that has a seed folder, for FUZZ_SECONDS from its seeds.
FUZZ_SECONDS ?= 60
fuzz-smoke: fuzz
	@start=$$(date +%s); \
	bash fuzz/smoke.sh $(BUILD)-fuzz $(FUZZ_SECONDS); rc=$$?; \
	echo "fuzz-smoke: $$(( $$(date +%s) - start )) s"; exit $$rc

# build/varkelon_VERSION_ARCH.deb: the sealed package under /usr/lib/varkelon, the links
# in /usr/bin, the manual pages.
package: build
	cd $(BUILD) && cpack -G DEB

# Applies .clang-format to every C++ file in the tree; format-check fails where a file
# is not formatted (CI runs it).
format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i --style=file

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror --style=file

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-asan
