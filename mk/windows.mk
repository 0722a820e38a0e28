# The Automation server for Windows (windows/): `make windows` cross-builds
# TQMapperUtils.dll with mingw-w64 into dist/win32/ and dist/win64/;
# test-windows runs its tests under Wine (windows/tests/run-*.sh); `make
# installer` builds dist/TQMapperUtils-setup.exe with NSIS.
WINDOWS_BUILD ?= build-windows
WIDL = /usr/lib/wine/widl
WINE32 = /usr/lib/wine/wine
WINE64 = /usr/lib/wine/wine64
WINESERVER = /usr/lib/wine/wineserver
WINE_LIBRARIES32 = /usr/lib/i386-linux-gnu/wine/i386-windows
WINE_LIBRARIES64 = /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
# The compilers and tools the toolchain files in windows/cmake/ name.
MINGW_NEEDS = \
  /usr/bin/i686-w64-mingw32-gcc-win32=gcc-mingw-w64-i686-win32 \
  /usr/bin/i686-w64-mingw32-g++-win32=g++-mingw-w64-i686-win32 \
  /usr/bin/i686-w64-mingw32-windres=binutils-mingw-w64-i686 \
  /usr/bin/x86_64-w64-mingw32-gcc-win32=gcc-mingw-w64-x86-64-win32 \
  /usr/bin/x86_64-w64-mingw32-g++-win32=g++-mingw-w64-x86-64-win32 \
  /usr/bin/x86_64-w64-mingw32-windres=binutils-mingw-w64-x86-64 \
  /usr/bin/x86_64-w64-mingw32-objdump=binutils-mingw-w64-x86-64 \
  /usr/i686-w64-mingw32/include/windows.h=mingw-w64-i686-dev \
  /usr/x86_64-w64-mingw32/include/windows.h=mingw-w64-x86-64-dev
# Wine: the loaders, the server, the IDL compiler and its headers, the type
# libraries the IDL imports, and the Windows programs the tests run inside the
# prefix (regsvr32, reg, cscript).
WINE_NEEDS = \
  $(WIDL)=wine64-tools \
  /usr/include/wine/wine/windows/oaidl.idl=libwine-dev \
  $(WINE64)=wine64 \
  $(WINE32)=wine32:i386 \
  $(WINESERVER)=libwine \
  $(WINE_LIBRARIES64)/cscript.exe=libwine \
  $(WINE_LIBRARIES64)/regsvr32.exe=libwine \
  $(WINE_LIBRARIES64)/reg.exe=libwine \
  $(WINE_LIBRARIES64)/wineboot.exe=libwine \
  $(WINE_LIBRARIES32)/cscript.exe=libwine:i386 \
  $(WINE_LIBRARIES32)/regsvr32.exe=libwine:i386 \
  $(WINE_LIBRARIES32)/stdole2.tlb=libwine:i386 \
  $(WINE_LIBRARIES64)/stdole2.tlb=libwine \
  $(WINE_LIBRARIES32)/scrrun.dll=libwine:i386 \
  $(WINE_LIBRARIES64)/scrrun.dll=libwine
# The reader DLL's libraries from Debian's source packages (windows/thirdparty):
# apt-get source through the build's own source list, checked with Debian's
# archive key, unpacked with Debian's patches by dpkg-source. The equality test
# compares with the Linux reader's walk (DWSIM_NEEDS) and reads UTF-16 with iconv;
# the installer's test and the benchmark count and divide with awk.
WINDOWS_SOURCE_PACKAGES = zlib libzip pugixml
APT_GET = /usr/bin/apt-get
DPKG_SOURCE = /usr/bin/dpkg-source
ICONV = /usr/bin/iconv
AWK = /usr/bin/mawk
SOURCE_NEEDS = $(APT_GET)=apt $(DPKG_SOURCE)=dpkg-dev /usr/bin/patch=patch /usr/bin/xz=xz-utils /usr/bin/bzip2=bzip2 \
  /usr/bin/gzip=gzip /usr/bin/gpgv=gpgv /usr/share/keyrings/debian-archive-keyring.gpg=debian-archive-keyring
# The installer: Debian's NSIS.
MAKENSIS = /usr/bin/makensis
INSTALLER = dist/TQMapperUtils-setup.exe
WINDOWS_NEEDS = $(BASE_NEEDS) $(MINGW_NEEDS) $(WINE_NEEDS) $(SOURCE_NEEDS) $(DWSIM_NEEDS) $(ICONV)=libc-bin \
  $(AWK)=mawk $(MAKENSIS)=nsis
TEST_NEEDS += $(WINDOWS_NEEDS)
# The plain test build checks the printed IDL with the same widl.
TEST_CMAKE_FLAGS += -DTQMAPPER_WIDL=$(WIDL) -DTQMAPPER_WINE_LIBRARIES32=$(WINE_LIBRARIES32)
EXTRA_TESTS += test-windows
WINDOWS_CONFIGURE = $(CMAKE) -G Ninja -DCMAKE_MAKE_PROGRAM=$(NINJA) -DCMAKE_BUILD_TYPE=Release \
  -DTQMAPPER_WIDL=$(WIDL) -DTQMAPPER_WINE32=$(WINE32) -DTQMAPPER_WINE64=$(WINE64) \
  -DTQMAPPER_WINE_LIBRARIES32=$(WINE_LIBRARIES32) -DTQMAPPER_WINE_LIBRARIES64=$(WINE_LIBRARIES64) \
  $(if $(filter true,$(CI)),-DTQMAPPER_WARNINGS_AS_ERRORS=ON)

.PHONY: windows windows-deps test-windows bench-windows clean-windows installer windows-source-needs

windows-deps:
	@tools/ensure-packages $(WINDOWS_NEEDS)

needs: windows-source-needs
windows-source-needs:
	@echo "Debian source packages fetched with apt-get source for the Windows DLLs: $(WINDOWS_SOURCE_PACKAGES)"

# Debian's sources of zlib, libzip and pugixml, fetched once per build folder.
WINDOWS_SOURCES = $(WINDOWS_BUILD)/sources
$(WINDOWS_SOURCES)/versions: windows/thirdparty/fetch-sources
	APT_GET=$(APT_GET) DPKG_SOURCE=$(DPKG_SOURCE) windows/thirdparty/fetch-sources $(WINDOWS_SOURCES) $(WINDOWS_SOURCE_PACKAGES)

# One bitness: $(1) the toolchain's target, $(2) the folder name (win32, win64).
define windows_bitness
	test -e $(WINDOWS_BUILD)/$(2)/thirdparty/prefix/lib/libzip.a -a \
	  $(WINDOWS_BUILD)/$(2)/thirdparty/prefix/lib/libzip.a -nt $(WINDOWS_SOURCES)/versions || \
	  CMAKE=$(CMAKE) NINJA=$(NINJA) windows/thirdparty/build-libraries $(CURDIR)/windows/cmake/$(1).cmake \
	    $(abspath $(WINDOWS_SOURCES)) $(abspath $(WINDOWS_BUILD))/$(2)/thirdparty $(abspath $(WINDOWS_BUILD))/$(2)/thirdparty/prefix
	$(WINDOWS_CONFIGURE) -S windows -B $(WINDOWS_BUILD)/$(2) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/windows/cmake/$(1).cmake \
	  -DTQMAPPER_HOST_TOOLS=$(abspath $(WINDOWS_BUILD))/host \
	  -DTQMAPPER_THIRDPARTY=$(abspath $(WINDOWS_BUILD))/$(2)/thirdparty/prefix \
	  -DTQMAPPER_BUILD_WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wineprefix
	$(CMAKE) --build $(WINDOWS_BUILD)/$(2) -j $(JOBS)
	mkdir -p dist/$(2)
	cp $(WINDOWS_BUILD)/$(2)/TQMapperUtils.dll $(WINDOWS_BUILD)/$(2)/TQMapperDwsim.dll dist/$(2)/
endef

windows: windows-deps $(WINDOWS_SOURCES)/versions
	CXX=$(CXX_COMPILER) $(WINDOWS_CONFIGURE) -S windows/host -B $(WINDOWS_BUILD)/host -DPKG_CONFIG_EXECUTABLE=$(PKG_CONFIG)
	$(CMAKE) --build $(WINDOWS_BUILD)/host -j $(JOBS)
	$(call windows_bitness,i686-w64-mingw32,win32)
	$(call windows_bitness,x86_64-w64-mingw32,win64)

# TQMapperUtils-setup.exe: both DLLs of both bitnesses, registered for 32- and 64-bit programs.
installer: windows
	$(MAKENSIS) -V2 -DDIST=$(CURDIR)/dist -DOUTFILE=$(CURDIR)/$(INSTALLER) windows/installer/TQMapperUtils-setup.nsi

test-windows: installer
	W32=$(WINE32) W64=$(WINE64) WINESERVER=$(WINESERVER) \
	  OBJDUMP=/usr/bin/x86_64-w64-mingw32-objdump windows/tests/run-tests.sh $(WINDOWS_BUILD)
	W32=$(WINE32) W64=$(WINE64) WINESERVER=$(WINESERVER) ICONV=$(ICONV) DWSIM_CASES=$(abspath $(DWSIM_CASES)) \
	  DWSIM_SAMPLES=$(abspath $(DWSIM_SAMPLES)) windows/tests/run-reader-tests.sh $(WINDOWS_BUILD)
	W32=$(WINE32) W64=$(WINE64) WINESERVER=$(WINESERVER) ICONV=$(ICONV) AWK=$(AWK) windows/tests/run-installer-tests.sh \
	  $(INSTALLER) $(firstword $(wildcard $(DWSIM_CASES)/*.dwxmz)) $(WINDOWS_BUILD)/host/tqmapper-dwsim-dump

# make bench also runs the server against the platform's Scripting.Dictionary
# under Wine, where Wine is there.
bench: bench-windows
bench-windows:
	@if [ -x $(WINE64) ] && [ -x $(WINE32) ]; then \
	  $(MAKE) --no-print-directory windows && \
	  W32=$(WINE32) W64=$(WINE64) WINESERVER=$(WINESERVER) AWK=$(AWK) DWSIM_CASES=$(abspath $(DWSIM_CASES)) \
	    windows/bench/run-bench.sh $(WINDOWS_BUILD); \
	else \
	  echo "bench: the Windows server's benchmark against Scripting.Dictionary is skipped: Wine is missing ($(WINE64), $(WINE32))"; \
	fi

clean-windows:
	rm -rf $(WINDOWS_BUILD) dist/win32 dist/win64 $(INSTALLER)
