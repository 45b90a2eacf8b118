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
# The sanitizer and fuzz builds, make format, the manual pages' check and make package.
DEB_PACKAGES += clang libclang-rt-dev clang-format mandoc man-db dpkg-dev lintian
# The Windows cross build (make windows), its tests under Wine and its zip.
DEB_PACKAGES += g++-mingw-w64-x86-64-posix wine wine64 zip

.PHONY: all deps configure build test run install clean fuzz sanitize fuzz-smoke format format-check package \
        windows windows-test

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
# in /usr/bin, the manual pages. build/varkelon_VERSION_win64.zip: the Windows package,
# its files dated SOURCE_DATE_EPOCH in a fixed order, so that one tree gives one zip.
VERSION     := $(word 3,$(shell grep -m1 '^project' CMakeLists.txt))
WINDOWS_ZIP := $(BUILD)/varkelon_$(VERSION)_win64.zip
package: build windows
	cd $(BUILD) && cpack -G DEB
	@rm -rf $(BUILD)/zip-staging $(WINDOWS_ZIP) && mkdir -p $(BUILD)/zip-staging/varkelon-$(VERSION) && \
	cp $(WINDOWS_DIST)/VRN.EXE $(WINDOWS_DIST)/VRN_DOC.EXE $(WINDOWS_DIST)/VRN_AUTH.EXE $(BUILD)/zip-staging/varkelon-$(VERSION)/ && \
	touch -d @$${SOURCE_DATE_EPOCH:-0} $(BUILD)/zip-staging/varkelon-$(VERSION) $(BUILD)/zip-staging/varkelon-$(VERSION)/* && \
	cd $(BUILD)/zip-staging && TZ=UTC zip -X -q $(abspath $(WINDOWS_ZIP)) varkelon-$(VERSION)/ \
	  varkelon-$(VERSION)/VRN.EXE varkelon-$(VERSION)/VRN_DOC.EXE varkelon-$(VERSION)/VRN_AUTH.EXE && \
	echo "package: $(WINDOWS_ZIP)"

# The Windows programs, cross-built with mingw-w64 and sealed by this build's vrn-pkg,
# in build/dist-windows/.
WINDOWS_BUILD := $(BUILD)/windows
WINDOWS_DIST  := $(BUILD)/dist-windows
windows: build
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVRN_HOST_PKG=$(abspath $(BUILD))/dist/vrn-pkg -DVRN_DIST_DIR=$(abspath $(WINDOWS_DIST))
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Their tests under Wine, in a prefix of this build's own (made once): the programs from
# the outside, then the cross-built unit tests. Without Wine it fails under CI=true.
WINE_ENV := WINEPREFIX=$(abspath $(BUILD))/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
            VRN_WINDOWS_DIST=$(abspath $(WINDOWS_DIST)) VRN_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD))
windows-test: windows
	@start=$$(date +%s); \
	if ! command -v wine >/dev/null; then \
	  echo "windows-test: wine is missing (apt-get install wine wine64)"; \
	  if [ "$$CI" = true ]; then exit 1; else exit 0; fi; \
	fi; \
	export $(WINE_ENV); \
	if [ ! -f "$$WINEPREFIX/system.reg" ]; then wineboot -i >/dev/null 2>&1 </dev/null; wineserver -w; fi; \
	$(BUILD)/tests/windows/windows_wine_tests </dev/null && \
	(cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS) </dev/null); rc=$$?; \
	wineserver -k 2>/dev/null; \
	echo "windows-test: $$(( $$(date +%s) - start )) s"; exit $$rc

# Applies .clang-format to every C++ file in the tree; format-check fails where a file
# is not formatted (CI runs it).
format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i --style=file

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror --style=file

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-asan
