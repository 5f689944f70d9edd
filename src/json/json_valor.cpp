/*
 * Implements the JsonValor handle over reference-counted AlmacenJson stores. Scalars built by hand
 * get a store of their own holding their text. Containers keep their members or elements as a
 * slice of one store's items array, with each member's key found by index in the store's keys.
 * Copies retain the store, and hacerPropio() gives a value an unshared store before any change. A
 * released parsed store gives its cleared items array to a process-wide reserve under a mutex, and
 * itemsLibres() takes that array back so the next tree reuses the allocation.
 */
#include "json/json_valor.h"

#include <limits>
#include <mutex>

#include "core/conversiones.h"
#include "core/errores.h"
#include "json/json_almacen.h"

namespace {

// The items array of a released parsed tree, kept for the next one (up to this size).
constexpr size_t kTopeItemsLibres = (size_t{64} << 20) / sizeof(JsonValor);

// A single spare items array and the lock that guards it; at most one array is held at a time.
struct ItemsLibres {
  std::mutex cerrojo;
  std::vector<JsonValor> items;
};

ItemsLibres& reserva() {
  static auto* libres = new ItemsLibres;  // never destroyed: trees may outlive static objects
  return *libres;
}

// A text or number built by hand: a store of its own holding it.
JsonValor escalarPropio(JsonValor::Tipo tipo, const QString& s) {
  // The length goes into the 32-bit n_ field, so a text longer than 4294967295 characters raises
  // the overflow error instead of being truncated.
  if (static_cast<quint64>(s.size()) > std::numeric_limits<uint32_t>::max())
    errores::lanzar(errores::kDesbordamiento);
  auto* almacen = new AlmacenJson(true);
  almacen->propios = s;
  return AlmacenJson::retenido(AlmacenJson::valor(tipo, almacen, 0, static_cast<uint32_t>(s.size()), true));
}

}  // namespace

// Stores built by hand give nothing back. A parsed store clears its items, which keeps their
// capacity, and offers the array to the reserve.
AlmacenJson::~AlmacenJson() {
  if (manual) return;
  items.clear();
  // The cap is 64 MiB divided by the size of one JsonValor; larger arrays are freed with the
  // store.
  if (items.capacity() > kTopeItemsLibres) return;
  ItemsLibres& libres = reserva();
  const std::lock_guard<std::mutex> cerrado(libres.cerrojo);
  // The reserve keeps whichever array is larger, so it holds the biggest array released under the
  // cap; the smaller one is freed here.
  if (items.capacity() > libres.items.capacity()) libres.items.swap(items);
}

// Swapping leaves the reserve empty, so a second caller before the next release gets an empty
// vector.
std::vector<JsonValor> AlmacenJson::itemsLibres() {
  ItemsLibres& libres = reserva();
  std::vector<JsonValor> items;
  const std::lock_guard<std::mutex> cerrado(libres.cerrojo);
  items.swap(libres.items);
  return items;
}

// propio_ is taken from whether a store exists, not from o, so copying an item that lives inside a
// store yields a handle that retains that store.
JsonValor::JsonValor(const JsonValor& o)
    : alm_(o.alm_),
      a_(o.a_),
      n_(o.n_),
      tipo_(o.tipo_),
      propio_(o.alm_ != nullptr),
      enPropios_(o.enPropios_),
      clave_(o.clave_) {
  if (alm_) alm_->retener();
}

JsonValor& JsonValor::operator=(const JsonValor& o) {
  // The temporary retains the new store before the move assignment releases the old one, so a
  // value assigned from its own store never drops it to zero in between.
  if (this != &o) *this = JsonValor(o);
  return *this;
}

void JsonValor::soltar() { alm_->soltar(); }

JsonValor JsonValor::nulo() {
  JsonValor v;
  v.tipo_ = Tipo::Nulo;
  return v;
}

JsonValor JsonValor::booleano(bool b) {
  JsonValor v;
  v.tipo_ = Tipo::Booleano;
  v.a_ = b ? 1 : 0;
  return v;
}

JsonValor JsonValor::numero(const QString& textoDecimal) {
  return escalarPropio(Tipo::Numero, vb::normalizarDecimal(textoDecimal));
}

JsonValor JsonValor::texto(const QString& s) {
  // A null QString needs no store: length 0 with no store makes vista() return an empty view,
  // while an empty but non-null string still gets a store.
  if (s.isNull()) return JsonValor(Tipo::Texto, nullptr, 0, 0);
  return escalarPropio(Tipo::Texto, s);
}

// No store and n_ of 0, so items() gives nullptr and the member loops never run.
JsonValor JsonValor::objeto() { return JsonValor(Tipo::Objeto, nullptr, 0, 0); }

JsonValor JsonValor::arreglo() { return JsonValor(Tipo::Arreglo, nullptr, 0, 0); }

JsonValor JsonValor::objeto(QList<Miembro>&& miembros) {
  JsonValor v = objeto();
  v.hacerPropio();
  AlmacenJson& a = *v.alm_;
  a.items.reserve(static_cast<size_t>(miembros.size()));
  a.claves.reserve(miembros.size());
  for (auto& m : miembros) {
    a.items.push_back(std::move(m.second));
    // The index is taken before the append, so it equals the key's position in claves.
    a.items.back().clave_ = static_cast<uint32_t>(a.claves.size());
    a.claves.append(std::move(m.first));
  }
  v.n_ = static_cast<uint32_t>(a.items.size());
  return v;
}

JsonValor JsonValor::arreglo(QList<JsonValor>&& elementos) {
  JsonValor v = arreglo();
  v.hacerPropio();
  AlmacenJson& a = *v.alm_;
  a.items.reserve(static_cast<size_t>(elementos.size()));
  for (auto& e : elementos) a.items.push_back(std::move(e));
  v.n_ = static_cast<uint32_t>(a.items.size());
  return v;
}

QStringView JsonValor::vista() const {
  if (!alm_) return QStringView();
  const QString& s = enPropios_ ? alm_->propios : alm_->fuente;
  return QStringView(s.constData() + a_, n_);
}

const JsonValor* JsonValor::items() const { return alm_ ? alm_->items.data() + a_ : nullptr; }

Variant JsonValor::aVariant() const {
  switch (tipo_) {
    case Tipo::Vacio:
      return Variant();
    case Tipo::Nulo:
      return Variant::nulo();
    case Tipo::Booleano:
      return Variant(a_ != 0);
    case Tipo::Numero:
    case Tipo::Texto: {
      // A text built by hand is handed back as it was given, not copied.
      QString s;
      // When the text spans all of the store's own texts, the QString is shared, not sliced. A
      // length of 0 otherwise leaves s a null QString.
      if (alm_ && enPropios_ && a_ == 0 && n_ == alm_->propios.size())
        s = alm_->propios;
      else if (n_ > 0)
        s = vista().toString();
      return tipo_ == Tipo::Texto ? Variant(s) : Variant::decimal(s);
    }
    case Tipo::Objeto:
    case Tipo::Arreglo:
      break;
  }
  errores::lanzar(errores::kTiposIncompatibles);
}

QString JsonValor::aTexto() const { return vb::CStr(aVariant()); }

JsonValor::Miembros JsonValor::miembros() const {
  if (tipo_ != Tipo::Objeto) errores::lanzar(errores::kTiposIncompatibles);
  return Miembros(items(), n_, alm_ ? alm_->claves.constData() : nullptr);
}

JsonValor::Elementos JsonValor::elementos() const {
  if (tipo_ != Tipo::Arreglo) errores::lanzar(errores::kTiposIncompatibles);
  return Elementos(items(), n_);
}

const JsonValor* JsonValor::miembro(const QString& clave) const {
  if (tipo_ != Tipo::Objeto) errores::lanzar(errores::kTiposIncompatibles);
  const JsonValor* p = items();
  const QString* claves = alm_ ? alm_->claves.constData() : nullptr;
  // Linear scan with case-sensitive equality. claves is null only when there is no store, and then
  // n_ is 0, so it is never read.
  for (uint32_t i = 0; i < n_; ++i)
    if (claves[p[i].clave_] == clave) return &p[i];
  return nullptr;
}

void JsonValor::hacerPropio() {
  // Fast path: this value already owns an unshared manual store and spans all of its items.
  if (alm_ && alm_->manual && propio_ && !alm_->compartido() && a_ == 0 && n_ == alm_->items.size()) return;
  auto* nuevo = new AlmacenJson(true);
  nuevo->retener();
  try {
    // The extra slot is for the item that agregarMiembro or agregarElemento usually appends next.
    nuevo->items.reserve(n_ + 1);
    const JsonValor* p = items();
    for (uint32_t i = 0; i < n_; ++i) {
      nuevo->items.push_back(p[i]);
      if (tipo_ != Tipo::Objeto) continue;
      nuevo->items.back().clave_ = static_cast<uint32_t>(nuevo->claves.size());
      // Keys are re-indexed densely, so the new store holds only this object's keys, in item
      // order.
      nuevo->claves.append(alm_->claves.at(p[i].clave_));
    }
  } catch (...) {
    nuevo->soltar();
    throw;
  }
  if (propio_) soltar();
  alm_ = nuevo;
  a_ = 0;
  propio_ = true;
  enPropios_ = false;
}

bool JsonValor::agregarMiembro(const QString& clave, JsonValor v) {
  // A duplicate key returns before any copy. contiene() goes through miembro(), so non-objects
  // raise error 13 here.
  if (contiene(clave)) return false;
  hacerPropio();
  v.clave_ = static_cast<uint32_t>(alm_->claves.size());
  alm_->claves.append(clave);
  alm_->items.push_back(std::move(v));
  ++n_;
  return true;
}

void JsonValor::agregarElemento(JsonValor v) {
  if (tipo_ != Tipo::Arreglo) errores::lanzar(errores::kTiposIncompatibles);
  hacerPropio();
  alm_->items.push_back(std::move(v));
  ++n_;
}
