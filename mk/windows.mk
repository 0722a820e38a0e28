# The Automation server for Windows (windows/): `make windows` cross-builds
# TQMapperUtils.dll with mingw-w64 into dist/win32/ and dist/win64/;
# test-windows runs its tests under Wine (windows/tests/run-tests.sh).
WINDOWS_BUILD ?= build-windows
WINDOWS_TOOLS = mingw-w64 wine64-tools libwine-dev wine64 wine32:i386
WINDOWS_PACKAGES = $(BASE_PACKAGES) $(WINDOWS_TOOLS)
TEST_PACKAGES += $(WINDOWS_TOOLS)
EXTRA_TESTS += test-windows
WINDOWS_CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Release $(if $(filter true,$(CI)),-DTQMAPPER_WARNINGS_AS_ERRORS=ON)

.PHONY: windows windows-deps test-windows clean-windows

windows-deps:
	@tools/ensure-packages $(WINDOWS_PACKAGES)

# One bitness: $(1) the toolchain's target, $(2) the folder name (win32, win64).
define windows_bitness
	cmake -S windows -B $(WINDOWS_BUILD)/$(2) $(WINDOWS_CMAKE_FLAGS) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/windows/cmake/$(1).cmake \
	  -DTQMAPPER_HOST_TOOLS=$(abspath $(WINDOWS_BUILD))/host \
	  -DTQMAPPER_BUILD_WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wineprefix
	cmake --build $(WINDOWS_BUILD)/$(2) -j $(JOBS)
	mkdir -p dist/$(2)
	cp $(WINDOWS_BUILD)/$(2)/TQMapperUtils.dll dist/$(2)/TQMapperUtils.dll
endef

windows: windows-deps
	cmake -S windows/host -B $(WINDOWS_BUILD)/host $(WINDOWS_CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD)/host -j $(JOBS)
	$(call windows_bitness,i686-w64-mingw32,win32)
	$(call windows_bitness,x86_64-w64-mingw32,win64)

test-windows: windows
	windows/tests/run-tests.sh $(WINDOWS_BUILD)

clean-windows:
	rm -rf $(WINDOWS_BUILD) dist/win32 dist/win64
