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

.PHONY: demo test deps configure build asan bench clean install uninstall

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
	@cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300

# The whole suite in Debug (JUCE's assertions on: one firing fails its test)
# under AddressSanitizer and UBSan, in a build folder of its own.
asan:
	@$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DZEPH_SANITIZE=ON

# For the current user: ~/.vst3, ~/.lv2, ~/.local/bin, the application menu
# and the man page. "make uninstall" removes exactly what this put there.
install: build
	@bash scripts/user-install.sh install $(BUILD_DIR)

uninstall:
	@bash scripts/user-install.sh uninstall

# Speed is measured here, in Release, never by timed tests.
bench: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target zeph-bench
	@$(BUILD_DIR)/bench/zeph-bench

clean:
	@rm -rf $(BUILD_DIR) build-asan $(OUT_DIR)
