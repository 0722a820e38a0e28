// Build-time tool of the Windows build, runs under Wine (built for the bitness of the type library):
//   tlbreorder.exe in.tlb out.tlb
// widl writes every interface before every coclass; the library lists each
// class's default interface right before the class. This copies every type of
// in.tlb into a new library through ICreateTypeLib2 in that order: for each
// coclass its default interface, then the coclass; types of no coclass first.
// References into other libraries (stdole, Scripting) stay as they are.
#include <windows.h>
#include <oleauto.h>
#include <stdio.h>
#include <vector>


static ITypeLib *src;
static ICreateTypeLib2 *dst;
static std::vector<ICreateTypeInfo *> created;   // per src index

#define CHECK(x) do { HRESULT hr_ = (x); if (FAILED(hr_)) { fprintf(stderr, "tlbrelink: %s failed 0x%08lx (line %d)\n", #x, hr_, __LINE__); exit(1); } } while (0)

// the type in the new library (or of another library) that stands for src type r
static ITypeInfo *map_type(ITypeInfo *r) {
    ITypeLib *lib; UINT idx; TLIBATTR *a, *b; bool same;
    CHECK(r->GetContainingTypeLib(&lib, &idx));
    lib->GetLibAttr(&a); src->GetLibAttr(&b); same = a->guid == b->guid;
    lib->ReleaseTLibAttr(a); src->ReleaseTLibAttr(b); lib->Release();
    if (!same) { r->AddRef(); return r; }                 // stdole2, Scripting: keep as is
    ITypeInfo *t; CHECK(created[idx]->QueryInterface(IID_ITypeInfo, (void **)&t)); return t;
}

static void remap(ITypeInfo *from, ICreateTypeInfo *to, TYPEDESC *td) {
    for (; td->vt == VT_PTR || td->vt == VT_SAFEARRAY; td = td->lptdesc) ;
    if (td->vt == VT_CARRAY) { remap(from, to, &td->lpadesc->tdescElem); return; }
    if (td->vt != VT_USERDEFINED) return;
    ITypeInfo *r; CHECK(from->GetRefTypeInfo(td->hreftype, &r));
    ITypeInfo *m = map_type(r); HREFTYPE h; CHECK(to->AddRefTypeInfo(m, &h)); td->hreftype = h;
    m->Release(); r->Release();
}

// deep copies, so that remapping never writes into memory owned by the source type info
static TYPEDESC *dup_td(const TYPEDESC *t) {
    TYPEDESC *n = new TYPEDESC(*t);
    if (t->vt == VT_PTR || t->vt == VT_SAFEARRAY) n->lptdesc = dup_td(t->lptdesc);
    return n;
}

static void copy_members(ITypeInfo *ti, ICreateTypeInfo *ct, TYPEATTR *ta) {
    for (int f = 0; f < ta->cFuncs; f++) {
        FUNCDESC *fd; CHECK(ti->GetFuncDesc(f, &fd));
        FUNCDESC n = *fd;
        std::vector<ELEMDESC> ps(fd->lprgelemdescParam, fd->lprgelemdescParam + fd->cParams);
        n.lprgelemdescParam = ps.empty() ? NULL : ps.data();
        n.elemdescFunc.tdesc = *dup_td(&fd->elemdescFunc.tdesc);
        remap(ti, ct, &n.elemdescFunc.tdesc);
        for (auto &p : ps) { p.tdesc = *dup_td(&p.tdesc); remap(ti, ct, &p.tdesc); }
        CHECK(ct->AddFuncDesc(f, &n));
        BSTR names[64]; UINT cn = 0; CHECK(ti->GetNames(fd->memid, names, 64, &cn));
        if (fd->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) cn = cn > (UINT)fd->cParams ? fd->cParams : cn;
        CHECK(ct->SetFuncAndParamNames(f, names, cn));
        BSTR doc = NULL; DWORD ctx = 0;
        ti->GetDocumentation(fd->memid, NULL, &doc, &ctx, NULL);
        // for property pairs GetDocumentation(memid) returns the first one's doc; good enough here
        if (doc) ct->SetFuncDocString(f, doc);
        if (ctx) ct->SetFuncHelpContext(f, ctx);
        for (UINT k = 0; k < cn; k++) SysFreeString(names[k]);
        SysFreeString(doc);
        ti->ReleaseFuncDesc(fd);
    }
    for (int v = 0; v < ta->cVars; v++) {
        VARDESC *vd; CHECK(ti->GetVarDesc(v, &vd));
        VARDESC n = *vd; n.elemdescVar.tdesc = *dup_td(&vd->elemdescVar.tdesc); remap(ti, ct, &n.elemdescVar.tdesc);
        CHECK(ct->AddVarDesc(v, &n));
        BSTR name, doc = NULL; ti->GetDocumentation(vd->memid, &name, &doc, NULL, NULL);
        CHECK(ct->SetVarName(v, name)); if (doc) ct->SetVarDocString(v, doc);
        SysFreeString(name); SysFreeString(doc); ti->ReleaseVarDesc(vd);
    }
}

// Source indices in the library's order: types of no coclass, then each
// coclass's default interface followed by the coclass.
static std::vector<UINT> library_order() {
    const UINT n = src->GetTypeInfoCount();
    std::vector<UINT> order;
    std::vector<bool> placed(n, false);
    std::vector<int> interface_of(n, -1);
    for (UINT i = 0; i < n; i++) {
        TYPEKIND kind; src->GetTypeInfoType(i, &kind);
        if (kind != TKIND_COCLASS) continue;
        ITypeInfo *ti; CHECK(src->GetTypeInfo(i, &ti));
        HREFTYPE h; ITypeInfo *r; ITypeLib *lib; UINT idx;
        CHECK(ti->GetRefTypeOfImplType(0, &h)); CHECK(ti->GetRefTypeInfo(h, &r));
        CHECK(r->GetContainingTypeLib(&lib, &idx));
        interface_of[i] = (int)idx; placed[idx] = true;
        lib->Release(); r->Release(); ti->Release();
    }
    for (UINT i = 0; i < n; i++) if (interface_of[i] < 0 && !placed[i]) order.push_back(i);
    for (UINT i = 0; i < n; i++) if (interface_of[i] >= 0) { order.push_back((UINT)interface_of[i]); order.push_back(i); }
    return order;
}

int main(int argc, char **argv) {
    if (argc != 3) { fprintf(stderr, "usage: tlbreorder in.tlb out.tlb\n"); return 2; }
    CoInitialize(NULL);
    wchar_t in[MAX_PATH], out[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, in, MAX_PATH);
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, out, MAX_PATH);
    CHECK(LoadTypeLibEx(in, REGKIND_NONE, &src));

    TLIBATTR *la; src->GetLibAttr(&la);
    DeleteFileW(out);
    CHECK(CreateTypeLib2(la->syskind, out, &dst));
    BSTR name, doc; DWORD ctx; BSTR helpfile;
    src->GetDocumentation(-1, &name, &doc, &ctx, &helpfile);
    CHECK(dst->SetGuid(la->guid)); CHECK(dst->SetLcid(la->lcid));
    CHECK(dst->SetVersion(la->wMajorVerNum, la->wMinorVerNum)); CHECK(dst->SetName(name));
    if (doc) dst->SetDocString(doc);
    if (helpfile) dst->SetHelpFileName(helpfile);
    if (ctx) dst->SetHelpContext(ctx);
    CHECK(dst->SetLibFlags(la->wLibFlags & ~LIBFLAG_FHASDISKIMAGE));
    src->ReleaseTLibAttr(la);

    const UINT n = src->GetTypeInfoCount();
    created.assign(n, NULL);
    std::vector<ITypeInfo *> view(n);   // the info we copy from: for duals the vtable (TKIND_INTERFACE) view
    std::vector<WORD> flags(n);
    const std::vector<UINT> order = library_order();
    if (order.size() != n) { fprintf(stderr, "tlbreorder: a type is the default interface of two classes\n"); return 1; }
    for (UINT i : order) {
        ITypeInfo *ti; CHECK(src->GetTypeInfo(i, &ti));
        TYPEATTR *ta; ti->GetTypeAttr(&ta);
        BSTR tn; ti->GetDocumentation(MEMBERID_NIL, &tn, NULL, NULL, NULL);
        TYPEKIND kind = ta->typekind;
        flags[i] = ta->wTypeFlags;
        view[i] = ti;
        if (kind == TKIND_DISPATCH && (ta->wTypeFlags & TYPEFLAG_FDUAL)) {
            HREFTYPE h; ITypeInfo *vt;
            CHECK(ti->GetRefTypeOfImplType(-1, &h)); CHECK(ti->GetRefTypeInfo(h, &vt));
            view[i] = vt; ti->Release(); kind = TKIND_INTERFACE;
        }
        CHECK(dst->CreateTypeInfo(tn, kind, &created[i]));
        ti->ReleaseTypeAttr(ta); SysFreeString(tn);
    }
    for (UINT i = 0; i < n; i++) {
        ITypeInfo *ti = view[i]; ICreateTypeInfo *ct = created[i];
        TYPEATTR *ta; ti->GetTypeAttr(&ta);
        if (ta->guid != GUID_NULL) CHECK(ct->SetGuid(ta->guid));
        CHECK(ct->SetTypeFlags(ta->wTypeFlags));
        CHECK(ct->SetVersion(ta->wMajorVerNum, ta->wMinorVerNum));
        BSTR d = NULL; DWORD hc = 0; ti->GetDocumentation(MEMBERID_NIL, NULL, &d, &hc, NULL);
        if (d) ct->SetDocString(d);
        if (hc) ct->SetHelpContext(hc);
        SysFreeString(d);
        if (ta->typekind == TKIND_ALIAS) { TYPEDESC t = *dup_td(&ta->tdescAlias); remap(ti, ct, &t); CHECK(ct->SetTypeDescAlias(&t)); }
        for (int k = 0; k < ta->cImplTypes; k++) {
            HREFTYPE h, nh; ITypeInfo *r; INT fl = 0;
            CHECK(ti->GetRefTypeOfImplType(k, &h)); CHECK(ti->GetRefTypeInfo(h, &r));
            ITypeInfo *m = map_type(r);
            CHECK(ct->AddRefTypeInfo(m, &nh)); CHECK(ct->AddImplType(k, nh));
            if (ta->typekind == TKIND_COCLASS && SUCCEEDED(ti->GetImplTypeFlags(k, &fl))) CHECK(ct->SetImplTypeFlags(k, fl));
            m->Release(); r->Release();
        }
        copy_members(ti, ct, ta);
        ti->ReleaseTypeAttr(ta);
    }
    for (UINT i = 0; i < n; i++) CHECK(created[i]->LayOut());
    // LayOut may mark a coclass dispatchable; a class keeps exactly the flags it was declared with.
    for (UINT i = 0; i < n; i++) {
        TYPEKIND kind; src->GetTypeInfoType(i, &kind);
        if (kind == TKIND_COCLASS) CHECK(created[i]->SetTypeFlags(flags[i]));
    }
    CHECK(dst->SaveAllChanges());
    printf("tlbreorder: wrote %s\n", argv[2]);
    return 0;
}
