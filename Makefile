# Two set-up commands: `make demo` and `make test`. See README.md.
BUILD ?= build
SAN_BUILD ?= build-sanitize
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO ?= demo
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all packages build demo demo-uls test test-quick test-sanitize tidy format-check install bench clean

all: build

# Installs the Debian packages of ci/packages that are missing.
packages:
	@sh ci/install-packages.sh

build: packages
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVELDOR_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Runs the server on a fresh copy of the example BBS directory and shows what it left.
demo: build
	rm -rf $(DEMO) && cp -r examples/bbs $(DEMO)
	@if [ -x $(BUILD)/tools/callbook/kveldor-callbook ] && [ -f examples/callbook/records.csv ]; then \
	  sh examples/callbook/build.sh $(BUILD)/tools/callbook/kveldor-callbook $(DEMO)/CALLBOOK.DB >/dev/null; fi
	cd $(DEMO) && if [ -f CALLBOOK.DB ]; then export SAMAPI_DB=$$PWD/CALLBOOK.DB; fi; \
	  ../$(BUILD)/src/run/kveldor; echo "kveldor exit status $$?"
	@echo "===== $(DEMO)/TOLMA.OUT (import file for the BBS) ====="; cat $(DEMO)/TOLMA.OUT
	@echo "===== $(DEMO)/KVELDOR.LOG (activity log) ====="; cat $(DEMO)/KVELDOR.LOG

# The demo with a callbook built from the small FCC licence dump in examples/uls.
demo-uls: build
	rm -rf demo-uls && cp -r examples/bbs demo-uls
	sh examples/uls/build.sh $(BUILD)/tools/callbook/kveldor-callbook demo-uls/CALLBOOK.DB
	cd demo-uls && SAMAPI_DB=$$PWD/CALLBOOK.DB ../$(BUILD)/src/run/kveldor; echo "kveldor exit status $$?"
	@echo "===== demo-uls/TOLMA.OUT ====="; cat demo-uls/TOLMA.OUT

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests alone (ctest label unit): the code in-process, no built program run.
test-quick: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# clang-tidy with the checks of .clang-tidy over src/ and tools/, as the build
# compiles them. Compiler warnings are the build's business (-w). clang 14
# cannot parse src/platform/file_system_test.cc (a lambda capturing a
# structured binding), so that file is left out.
TIDY ?= run-clang-tidy-14
tidy: build
	@command -v $(TIDY) >/dev/null || { echo "make tidy needs $(TIDY): apt-get install clang-tidy-14" >&2; exit 1; }
	$(TIDY) -p $(BUILD) -j $(JOBS) -quiet -extra-arg=-w '^$(CURDIR)/(src|tools)/(?!platform/file_system_test\.cc)'

# Lists the C++ files that clang-format (.clang-format) would change; changes nothing.
CLANG_FORMAT ?= clang-format-14
format-check:
	@command -v $(CLANG_FORMAT) >/dev/null || { echo "make format-check needs $(CLANG_FORMAT): apt-get install clang-format-14" >&2; exit 1; }
	@git ls-files -z '*.cc' '*.h' '*.c' | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

test-sanitize: packages
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKVELDOR_WERROR=ON -DKVELDOR_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The programs, man pages and documentation under $(DESTDIR)$(PREFIX), laid
# out as the Debian package lays them out under /usr.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Server against its I/O floor on generated workloads; not part of `make test`.
bench:
	JOBS=$(JOBS) bash bench/run.sh
	JOBS=$(JOBS) bash bench/uls/run.sh
	JOBS=$(JOBS) bash bench/search/run.sh
	JOBS=$(JOBS) bash bench/ised/run.sh
	JOBS=$(JOBS) bash bench/wp/run.sh

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(DEMO) demo-uls
