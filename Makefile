# Quick start:
#   make demo   installs what is missing, builds in Release and renders the demo
#   make test   installs what is missing, builds and runs every test
#   make install / make uninstall   for the current user
BUILD_DIR ?= build
BUILD_TYPE ?= Release
OUT_DIR ?= out
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

ARTEFACTS = $(BUILD_DIR)/KoltZeph_artefacts/$(BUILD_TYPE)

.PHONY: demo test deps configure build asan validate rtsan tsan fuzz fuzz-midi proof bench bench-peers golden clean install uninstall windows test-windows

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

demo: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target zeph-render zeph-snapshot KoltZeph_VST3 KoltZeph_LV2 KoltZeph_Standalone
	@mkdir -p $(OUT_DIR)
	@$(BUILD_DIR)/tools/zeph-render -o $(OUT_DIR)/demo.wav
	@$(BUILD_DIR)/tools/zeph-render --all-programs $(OUT_DIR)/programs
	@$(BUILD_DIR)/tools/zeph-snapshot -o $(OUT_DIR)/editor.png
	@echo
	@echo "Demo WAVs:   $(abspath $(OUT_DIR))/demo.wav and $(abspath $(OUT_DIR))/programs/"
	@echo "Editor:      $(abspath $(OUT_DIR))/editor.png"
	@echo "VST3:        $(abspath $(ARTEFACTS))/VST3/KOLT ZEPH.vst3"
	@echo "LV2:         $(abspath $(ARTEFACTS))/LV2/KOLT ZEPH.lv2"
	@echo "Standalone:  $(abspath $(ARTEFACTS))/Standalone/KOLT ZEPH"

test: build
	@bash scripts/install-deps.sh test
	@cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300

# The whole suite in Debug (JUCE's assertions on: one firing fails its test)
# under AddressSanitizer and UBSan, in a build folder of its own.
asan:
	@$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DZEPH_SANITIZER=address

# pluginval (strictness 10, fixed random orders) and Steinberg's validator on
# the built bundles. The validators live outside the project; point
# ZEPH_VALIDATORS_DIR at them when they are not in ../shared/tools/validators.
validate: build
	@cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L validate --output-on-failure

# Every block of a long abusive session processed inside a real-time context
# under clang's RealtimeSanitizer.
rtsan:
	@bash scripts/install-deps.sh proof
	@cmake -S . -B build-rtsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DZEPH_SANITIZER=realtime > /dev/null
	@cmake --build build-rtsan --parallel $(JOBS) --target zeph-rt-harness
	@cd build-rtsan && ctest -R '^realtime\.' --output-on-failure

# Audio, automation and message threads (with editors) at once under
# ThreadSanitizer.
tsan:
	@$(MAKE) deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPH_SANITIZER=thread > /dev/null
	@cmake --build build-tsan --parallel $(JOBS) --target zeph-thread-stress zeph-lv2-thread-stress
	@cd build-tsan && xvfb-run -a -s "-screen 0 1280x1024x24" ctest -R '^stress\.' --output-on-failure

# Damaged saved states restored in the sanitized Debug build.
FUZZ_ROUNDS ?= 300000
fuzz:
	@$(MAKE) configure BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DZEPH_SANITIZER=address
	@cmake --build build-asan --parallel $(JOBS) --target zeph-state-fuzz
	@build-asan/tests/fuzz/zeph-state-fuzz $(FUZZ_ROUNDS)

# Damaged MIDI files through the renderer's loading and length check, in the
# same sanitized build.
MIDI_FUZZ_ROUNDS ?= 500000
fuzz-midi:
	@$(MAKE) configure BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DZEPH_SANITIZER=address
	@cmake --build build-asan --parallel $(JOBS) --target zeph-midi-fuzz
	@build-asan/tests/fuzz/zeph-midi-fuzz $(MIDI_FUZZ_ROUNDS)

# Everything CI proves beyond the test suite, with a summary at the end.
proof:
	@bash scripts/proof.sh

# For the current user: ~/.vst3, ~/.lv2, ~/.local/bin, the application menu
# and the man page. "make uninstall" removes exactly what this put there.
# Only what is installed is built: no tests, benchmarks or tools of our own.
INSTALLED_TARGETS = KoltZeph_VST3 KoltZeph_LV2 KoltZeph_Standalone zeph-render
install: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target $(INSTALLED_TARGETS)
	@bash scripts/user-install.sh install $(BUILD_DIR)

uninstall:
	@bash scripts/user-install.sh uninstall

# Windows, cross-built with Debian's MinGW-w64 (static runtimes: the binaries
# need only Windows' own DLLs): the VST3, the Standalone, a zip of both and an
# NSIS installer in out/windows/. libpng and libjpeg are built once from
# Debian's sources into $(WINDOWS_BUILD_DIR)-deps/.
WINDOWS_BUILD_DIR ?= build-windows
JUCE_CMAKE_DIR ?= $(dir $(firstword $(wildcard /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake)))
windows:
	@bash scripts/install-deps.sh windows
	@bash scripts/windows-deps.sh $(WINDOWS_BUILD_DIR)-deps
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DJUCE_DIR=$(JUCE_CMAKE_DIR) \
		-DZEPH_WINDOWS_DEPS=$(abspath $(WINDOWS_BUILD_DIR)-deps) > /dev/null
	@cmake --build $(WINDOWS_BUILD_DIR) --parallel $(JOBS) --target KoltZeph_VST3 KoltZeph_Standalone
	@bash scripts/windows-package.sh $(WINDOWS_BUILD_DIR) $(OUT_DIR)/windows

# The Windows build under Wine: the unit tests, Steinberg's validator
# (Windows build) on the VST3, then a silent install and uninstall checked
# file by file.
ZEPH_VALIDATORS_DIR ?= $(abspath ../shared/tools/validators)
test-windows: windows
	@cmake --build $(WINDOWS_BUILD_DIR) --parallel $(JOBS) --target zeph-tests
	@bash tests/windows/windows-test.sh $(OUT_DIR)/windows $(ZEPH_VALIDATORS_DIR) $(WINDOWS_BUILD_DIR)/tests/zeph-tests.exe

# Speed is measured here, in Release, never by timed tests.
bench: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target zeph-bench
	@$(BUILD_DIR)/bench/zeph-bench

# Side by side through a plain LV2 host of our own (bench/PeerHost.cpp): our
# built LV2 bundle, Debian's synthv1 and zynaddsubfx, in interleaved rounds.
# Only the build's bundle and the system's LV2 folder are searched, so an
# installed copy of ours in ~/.lv2 is never the one measured.
PEER_ROUNDS ?= 9
PEER_SECONDS ?= 10
PEER_URIS = https://kolt.audio/plugins/zeph http://synthv1.sourceforge.net/lv2 http://zynaddsubfx.sourceforge.net
bench-peers:
	@bash scripts/install-deps.sh peers
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target KoltZeph_LV2 zeph-peers
	@LV2_PATH="$(abspath $(ARTEFACTS))/LV2:/usr/lib/lv2" $(BUILD_DIR)/bench/zeph-peers \
		--rounds $(PEER_ROUNDS) --seconds $(PEER_SECONDS) --log $(abspath $(BUILD_DIR))/bench-peers.log $(PEER_URIS)

# Whether the sound changed: fixed scenes rendered by the code of GOLDEN_REF
# and by the working tree, compared sample by sample.
GOLDEN_REF ?= HEAD
golden: configure
	@bash scripts/golden-compare.sh $(GOLDEN_REF) $(abspath $(BUILD_DIR))

clean:
	@rm -rf $(BUILD_DIR) build-asan build-rtsan build-tsan build-golden $(WINDOWS_BUILD_DIR) $(WINDOWS_BUILD_DIR)-deps $(OUT_DIR)
