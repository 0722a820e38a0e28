// The Windows server's keyed collection against what a script would use
// instead, the platform's Scripting.Dictionary: the same keyed workload
// through IDispatch from this one client, in one run, under the same names.
//   keyed_bench.exe [--quick]      (TQMapperUtils.dll registered)
// Workloads, per N text keys ("Mole Fraction 17!Component 3"):
//   fill     MapperStream.Add(name, value) on a new stream   | Dictionary.Add key, value on a new dictionary
//   upsert   the same Add again (the filed result's Value replaced) | Dictionary.Item(key) = value
//   lookup   MapperStream.Results.Item(key)                  | Dictionary.Item(key)
//   walk     For Each over Results (_NewEnum, Next)          | For Each over the dictionary's keys
// Each is timed several times (the fastest counts) and printed per operation.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double now_ns() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
}

[[noreturn]] void die(const char* what, HRESULT status) {
  std::printf("keyed_bench: %s failed: 0x%08lX\n", what, static_cast<unsigned long>(status));
  std::exit(1);
}

void check(const char* what, HRESULT status) {
  if (FAILED(status)) die(what, status);
}

IDispatch* create(const wchar_t* progid) {
  CLSID clsid;
  check("CLSIDFromProgID", CLSIDFromProgID(progid, &clsid));
  IDispatch* object = nullptr;
  check("CoCreateInstance", CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                             reinterpret_cast<void**>(&object)));
  return object;
}

DISPID id_of(IDispatch* object, const wchar_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  check("GetIDsOfNames", object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  return id;
}

// One late-bound call as a script makes it, with up to two arguments in
// natural order; nothing on the heap, so that the client adds no cost of its own.
void invoke(IDispatch* object, DISPID id, WORD flags, VARIANT* result, const VARIANT* first = nullptr,
            const VARIANT* second = nullptr) {
  VARIANT args[2];
  UINT count = 0;
  if (second) args[count++] = *second;  // rgvarg holds the arguments last first
  if (first) args[count++] = *first;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {args, nullptr, count, 0};
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  check("Invoke", object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr));
}

VARIANT text(BSTR b) {
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = b;  // borrowed: the caller keeps the BSTR
  return v;
}

struct Keys {
  std::vector<BSTR> names, values, other_values;
  std::vector<size_t> order;  // a fixed random order for the look-ups
  explicit Keys(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      wchar_t buffer[64];
      std::swprintf(buffer, 64, L"Mole Fraction %zu!Component %zu", i / 7, i % 7);
      names.push_back(SysAllocString(buffer));
      std::swprintf(buffer, 64, L"%zu.25", i);
      values.push_back(SysAllocString(buffer));
      std::swprintf(buffer, 64, L"%zu.5", i);
      other_values.push_back(SysAllocString(buffer));
      order.push_back(i);
    }
    unsigned seed = 12345;
    for (size_t i = n; i > 1; --i) {
      seed = seed * 1103515245u + 12345u;
      std::swap(order[i - 1], order[(seed >> 8) % i]);
    }
  }
  ~Keys() {
    for (auto* list : {&names, &values, &other_values})
      for (BSTR b : *list) SysFreeString(b);
  }
};

// The two sides of one workload: each fills its store and runs the workload on it.
class Side {
 public:
  virtual ~Side() = default;
  virtual const char* name() const = 0;
  virtual void fresh() = 0;  // a new, empty store
  virtual void fill(const Keys& k) = 0;
  virtual void upsert(const Keys& k) = 0;
  virtual void lookup(const Keys& k) = 0;
  virtual size_t walk() = 0;
};

void release(IDispatch*& object) {
  if (object) object->Release();
  object = nullptr;
}

size_t for_each(IDispatch* collection) {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT cursor;
  VariantInit(&cursor);
  check("_NewEnum", collection->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                       &none, &cursor, nullptr, nullptr));
  IEnumVARIANT* enumerator = nullptr;
  check("IEnumVARIANT", V_UNKNOWN(&cursor)->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)));
  VariantClear(&cursor);
  size_t count = 0;
  VARIANT element;
  VariantInit(&element);
  ULONG fetched = 0;
  while (enumerator->Next(1, &element, &fetched) == S_OK && fetched == 1) {
    ++count;
    VariantClear(&element);
  }
  enumerator->Release();
  return count;
}

class Ours final : public Side {
 public:
  ~Ours() override {
    release(results_);
    release(stream_);
  }
  const char* name() const override { return "MapperStream.Results"; }
  void fresh() override {
    release(results_);
    release(stream_);
    stream_ = create(L"TQMapperUtils380.MapperStream");
    add_ = id_of(stream_, L"Add");
    VARIANT results;
    VariantInit(&results);
    invoke(stream_, id_of(stream_, L"Results"), DISPATCH_METHOD | DISPATCH_PROPERTYGET, &results);
    results_ = V_DISPATCH(&results);
    item_ = id_of(results_, L"Item");
  }
  void fill(const Keys& k) override { add_all(k, k.values); }
  void upsert(const Keys& k) override { add_all(k, k.other_values); }
  void lookup(const Keys& k) override {
    for (size_t i : k.order) {
      const VARIANT key = text(k.names[i]);
      VARIANT found;
      VariantInit(&found);
      invoke(results_, item_, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &found, &key);
      VariantClear(&found);
    }
  }
  size_t walk() override { return for_each(results_); }

 private:
  void add_all(const Keys& k, const std::vector<BSTR>& values) {
    for (size_t i = 0; i < k.names.size(); ++i) {
      const VARIANT name = text(k.names[i]), value = text(values[i]);
      VARIANT result;
      VariantInit(&result);
      invoke(stream_, add_, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &result, &name, &value);
      VariantClear(&result);
    }
  }
  IDispatch* stream_ = nullptr;
  IDispatch* results_ = nullptr;
  DISPID add_ = 0, item_ = 0;
};

class PlatformDictionary final : public Side {
 public:
  ~PlatformDictionary() override { release(dictionary_); }
  const char* name() const override { return "Scripting.Dictionary"; }
  void fresh() override {
    release(dictionary_);
    dictionary_ = create(L"Scripting.Dictionary");
    add_ = id_of(dictionary_, L"Add");
    item_ = id_of(dictionary_, L"Item");
  }
  void fill(const Keys& k) override {
    for (size_t i = 0; i < k.names.size(); ++i) {
      const VARIANT key = text(k.names[i]), item = text(k.values[i]);
      invoke(dictionary_, add_, DISPATCH_METHOD, nullptr, &key, &item);
    }
  }
  void upsert(const Keys& k) override {
    for (size_t i = 0; i < k.names.size(); ++i) {
      const VARIANT key = text(k.names[i]), item = text(k.other_values[i]);
      invoke(dictionary_, item_, DISPATCH_PROPERTYPUT, nullptr, &key, &item);
    }
  }
  void lookup(const Keys& k) override {
    for (size_t i : k.order) {
      const VARIANT key = text(k.names[i]);
      VARIANT found;
      VariantInit(&found);
      invoke(dictionary_, item_, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &found, &key);
      VariantClear(&found);
    }
  }
  size_t walk() override { return for_each(dictionary_); }

 private:
  IDispatch* dictionary_ = nullptr;
  DISPID add_ = 0, item_ = 0;
};

struct Timing {
  double fill = 1e300, upsert = 1e300, lookup = 1e300, walk = 1e300;
};

// One round on one side: a new store filled, upserted, looked up and walked.
void round(Side& side, const Keys& k, Timing& best) {
  const double n = static_cast<double>(k.names.size());
  side.fresh();
  double t = now_ns();
  side.fill(k);
  best.fill = std::min(best.fill, (now_ns() - t) / n);
  t = now_ns();
  side.upsert(k);
  best.upsert = std::min(best.upsert, (now_ns() - t) / n);
  t = now_ns();
  side.lookup(k);
  best.lookup = std::min(best.lookup, (now_ns() - t) / n);
  t = now_ns();
  const size_t walked = side.walk();
  best.walk = std::min(best.walk, (now_ns() - t) / n);
  if (walked != k.names.size()) {
    std::printf("keyed_bench: %s walked %zu of %zu\n", side.name(), walked, k.names.size());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  check("CoInitialize", CoInitialize(nullptr));
  int slower = 0;
  {
    Ours ours;
    PlatformDictionary dictionary;
    std::printf("%-8s %7s %12s %12s %7s\n", "workload", "N", "ours ns/op", "dict ns/op", "ratio");
    const std::vector<size_t> sizes = quick ? std::vector<size_t>{1000} : std::vector<size_t>{1000, 10000, 100000};
    for (size_t n : sizes) {
      const Keys keys(n);
      Timing a, b;
      const int rounds = quick ? 1 : n >= 100000 ? 3 : n >= 10000 ? 7 : 15;
      // Interleaved, so that a slow phase of the machine falls on both sides.
      for (int r = 0; r < rounds; ++r) {
        round(ours, keys, a);
        round(dictionary, keys, b);
      }
      const std::pair<const char*, std::pair<double, double>> rows[] = {
          {"fill", {a.fill, b.fill}}, {"upsert", {a.upsert, b.upsert}}, {"lookup", {a.lookup, b.lookup}}, {"walk", {a.walk, b.walk}}};
      for (const auto& [workload, times] : rows) {
        const double ratio = times.first / times.second;
        if (ratio > 1) ++slower;
        std::printf("%-8s %7zu %12.0f %12.0f %7.2f%s\n", workload, n, times.first, times.second, ratio,
                    ratio > 1 ? "  ours slower" : "");
      }
    }
  }
  CoUninitialize();
  std::printf("KEYED-BENCH-END slower=%d\n", slower);
  return 0;
}
