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
# Debian packages, one line per purpose, so additions do not collide. Each target installs
# only what it needs: RUN_PACKAGES builds the four programs and the sealed package (plain
# make, make run, make install); WINDOWS_PACKAGES adds the cross compiler (make windows),
# PACKAGE_PACKAGES what make package uses beside it; TEST_PACKAGES is what make test adds.
RUN_PACKAGES  := cmake g++ make pkg-config
RUN_PACKAGES  += libcmark-gfm-dev libcmark-gfm-extensions-dev libicu-dev libgumbo-dev
# The Unicode tables generated at build time.
RUN_PACKAGES  += python3 unicode-data
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix
PACKAGE_PACKAGES := dpkg-dev lintian zip
FORMAT_PACKAGES  := clang-format
FUZZ_PACKAGES    := clang libclang-rt-dev
# The test suite and the benchmarks.
TEST_PACKAGES := libgtest-dev libbenchmark-dev
# The viewer in a real terminal.
TEST_PACKAGES += tmux
# Printing through the spooler.
TEST_PACKAGES += cups cups-client cups-bsd
# The sanitizer and fuzz builds, make format.
TEST_PACKAGES += $(FUZZ_PACKAGES) $(FORMAT_PACKAGES)
# The manual pages' check, the shell completions' test and make package.
TEST_PACKAGES += mandoc man-db bash-completion fish $(PACKAGE_PACKAGES)
# A FAT file system through FUSE for the tests of E, D and vrn-pkg on it.
TEST_PACKAGES += fusefat dosfstools
# The Windows cross build, its tests under Wine (make windows-test) and its zip.
TEST_PACKAGES += g++-mingw-w64-x86-64-posix wine wine64 zip
# file(1) for the static programs' check; unzip for the release archives' check.
TEST_PACKAGES += file unzip
DEB_PACKAGES  := $(RUN_PACKAGES) $(TEST_PACKAGES)

.PHONY: all deps deps-run configure build product test run install uninstall clean fuzz sanitize fuzz-smoke format format-check package corpus \
        windows windows-test linux-arm arm-test release

# Plain make: what make run builds, with only the run packages.
all: product

# deps-run and deps: install what is missing (as root), or print the command to run.
define install_missing
	@missing=""; for p in $(1); do \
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
endef

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

.PHONY: deps-windows deps-package
deps-windows:
	$(call install_missing,$(RUN_PACKAGES) $(WINDOWS_PACKAGES))

deps-package:
	$(call install_missing,$(RUN_PACKAGES) $(WINDOWS_PACKAGES) $(PACKAGE_PACKAGES))

deps:
	$(call install_missing,$(DEB_PACKAGES))

# The full build with the tests. A tree first configured by make run (tests off) is
# switched on here.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVRN_TESTS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The four programs, the sealed package and the manual pages, nothing else: a new tree
# is configured without the tests, one configured with them keeps them.
product: deps-run
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVRN_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target dist manpages

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) </dev/null

# The package manual in the viewer, from the sealed package as it ships.
run: product
	cd $(BUILD)/dist && ./VRN_DOC.EXE

# make install PREFIX=... [DESTDIR=...] [FORCE=1] and make uninstall: see
# packaging/install_prefix.sh. The paths go through the environment, blanks and all.
install uninstall: export PREFIX := $(PREFIX)
install uninstall: export VRN_BUILD := $(BUILD)
install: product
	bash packaging/install_prefix.sh install "$$VRN_BUILD"

uninstall:
	bash packaging/install_prefix.sh uninstall "$$VRN_BUILD"

fuzz:
	$(call install_missing,$(RUN_PACKAGES) $(FUZZ_PACKAGES))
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

# Every libFuzzer target side by side, for FUZZ_SECONDS each from its seeds (about
# FUZZ_SECONDS in all); the build keeps its assertions.
FUZZ_SECONDS ?= 60
fuzz-smoke: fuzz
	@start=$$(date +%s); \
	bash fuzz/smoke.sh $(BUILD)-fuzz $(FUZZ_SECONDS); rc=$$?; \
	echo "fuzz-smoke: $$(( $$(date +%s) - start )) s"; exit $$rc

# Every Markdown file under /usr/share/doc built with plain vrn-pkg doc --markdown, each
# stored line checked against the viewer's limits. These packages ship real Markdown
# documentation, so that a fresh machine has files to try.
CORPUS_PACKAGES := pandoc-data python3-pip bats iso-codes libxmlsec1-dev
# Markdown in other scripts: Chinese (OpenCC's README and news), Korean (Noto's FAQ), CJK font notes,
# Arabic (Amiri's news).
CORPUS_PACKAGES += libopencc-data fonts-noto-mono fonts-noto-cjk fonts-hosny-amiri
# Japanese (PHP Mode's README), Russian (MySQLTuner's README); plain text built as Markdown
# (CORPUS_TEXTS): Greek (the installation guide), Hindi (a festival sample), Thai, Japanese
# and Russian (the Debian 9 dedication, its heading in the script).
CORPUS_PACKAGES += elpa-php-mode mysqltuner installation-guide-amd64 festival-hi debian-history
CORPUS_TEXTS := /usr/share/doc/installation-guide-amd64/el/install.el.txt.gz \
  /usr/share/doc/festival-hi/examples/sample.txt \
  $(foreach l,th ja ru,/usr/share/doc/debian-history/dedication/dedication-9.0.$(l).txt)
corpus: build
	$(call install_missing,$(CORPUS_PACKAGES))
	CORPUS_TEXTS="$(CORPUS_TEXTS)" bash tests/corpus/markdown_corpus.sh $(BUILD)/dist /usr/share/doc $(JOBS) $(BUILD)/tests/corpus/doc_walk

# build/varkelon_VERSION_ARCH.deb: the sealed package under /usr/lib/varkelon, the bare
# viewers and checkers of the ARM and Windows targets in /usr/lib/varkelon/NAME/, the links
# in /usr/bin, the manual pages. build/varkelon-VERSION-windows-x86_64.zip: the Windows
# package as make release writes it.
VERSION     := $(word 3,$(shell grep -m1 '^project' CMakeLists.txt))
package: deps-package product windows linux-arm
	cd $(BUILD) && cpack -G DEB
	bash packaging/release.sh windows-x86_64 $(WINDOWS_DIST) $(VERSION) $(BUILD)

# The Windows programs, cross-built with mingw-w64 and sealed by this build's vrn-pkg,
# in build/dist-windows-x86_64/.
WINDOWS_BUILD := $(BUILD)/windows
WINDOWS_DIST  := $(BUILD)/dist-windows-x86_64
windows: deps-windows product
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVRN_HOST_PKG=$(abspath $(BUILD))/dist/vrn-pkg -DVRN_DIST_DIR=$(abspath $(WINDOWS_DIST))
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Their tests under Wine, in a prefix of this build's own (made once): the programs from
# the outside, then the cross-built unit tests. Without Wine it fails under CI=true.
WINE_ENV := WINEPREFIX=$(abspath $(BUILD))/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
            VRN_WINDOWS_DIST=$(abspath $(WINDOWS_DIST)) VRN_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD))
windows-test: build windows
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

# The ARM programs, cross-built with Debian's compilers (static, as on the host) and
# sealed by this build's vrn-pkg, in build/dist-linux-aarch64/ and build/dist-linux-armhf/.
ARM_TARGETS  := linux-aarch64 linux-armhf
ARM_PACKAGES := g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
# The ARM tests run under qemu-user.
ARM_TEST_PACKAGES := $(ARM_PACKAGES) qemu-user-static
define arm_configure
	@set -e; for t in $(ARM_TARGETS); do \
	  cmake -S . -B $(BUILD)/$$t -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$$t.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DVRN_HOST_PKG=$(abspath $(BUILD))/dist/vrn-pkg -DVRN_DIST_DIR=$(abspath $(BUILD))/dist-$$t >/dev/null; \
	  cmake --build $(BUILD)/$$t -j $(JOBS) $(1); \
	done
endef
linux-arm: product
	$(call install_missing,$(ARM_PACKAGES))
	$(call arm_configure,--target dist)

# Their tests under qemu-user: the cross-built unit tests in each ARM build, then the
# packages from the outside (with the x86-64 one beside them). Without qemu it fails
# under CI=true.
arm-test: build
	$(call install_missing,$(ARM_TEST_PACKAGES))
	@start=$$(date +%s); \
	if ! command -v qemu-aarch64-static >/dev/null || ! command -v qemu-arm-static >/dev/null; then \
	  echo "arm-test: qemu-user is missing (apt-get install qemu-user-static)"; \
	  if [ "$$CI" = true ]; then exit 1; else exit 0; fi; \
	fi; \
	rc=0; $(MAKE) --no-print-directory arm-build || rc=1; \
	if [ $$rc = 0 ]; then \
	  for t in $(ARM_TARGETS); do (cd $(BUILD)/$$t && ctest --output-on-failure -j $(JOBS) </dev/null) || rc=1; done; \
	  $(BUILD)/tests/linux_arm/arm_qemu_tests </dev/null || rc=1; \
	fi; \
	echo "arm-test: $$(( $$(date +%s) - start )) s"; exit $$rc

.PHONY: arm-build
arm-build: product
	$(call arm_configure,)

# build/release/: one archive per target (varkelon-VERSION-TARGET.tar.gz, the Windows one
# a .zip), each the sealed package with LICENSE, a README and (on Linux) the manual
# pages, reproducible from the commit's SOURCE_DATE_EPOCH; SHA256SUMS beside them.
RELEASE_DIR := $(BUILD)/release
release: product windows linux-arm
	$(call install_missing,zip)
	@rm -rf $(RELEASE_DIR) && mkdir -p $(RELEASE_DIR) && \
	for t in linux-x86_64 $(ARM_TARGETS) windows-x86_64; do \
	  dist=$(BUILD)/dist-$$t; [ $$t != linux-x86_64 ] || dist=$(BUILD)/dist; \
	  bash packaging/release.sh $$t $$dist $(VERSION) $(RELEASE_DIR) || exit 1; \
	done && \
	cd $(RELEASE_DIR) && sha256sum varkelon-* > SHA256SUMS && cat SHA256SUMS

# Applies .clang-format to every C++ file in the tree; format-check fails where a file
# is not formatted (CI runs it).
format:
	$(call install_missing,$(FORMAT_PACKAGES))
	git ls-files '*.cpp' '*.h' | xargs clang-format -i --style=file

format-check:
	$(call install_missing,$(FORMAT_PACKAGES))
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror --style=file

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-asan
