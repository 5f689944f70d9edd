// A value read from JSON text: an object (members in insertion order, keys compared
// case-sensitively), a list (counted from 1 by the program, from 0 here), a text, a number
// (kept exactly as a decimal of up to 28 significant digits), true/false, the null marker,
// or the empty marker (no value: a number that ran to the end of the text, a failed null).
//
// A JsonValor is a small handle. The values of one parsed text live together in one store
// (json_almacen.h): the items of every object and list in one array, texts and numbers as
// places in the text read (kept alive by the store) or, when they had escapes, in the store's
// own texts, keys once each. A handle held outside the store keeps the whole store alive, so
// a value copied out of a tree outlives the tree and the text. Values built by hand
// (objeto(), agregarMiembro, ...) get a store of their own that holds the values added to
// it; containers share their items when copied and are copied before they are changed.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

#include "core/variant.h"

class AlmacenJson;

class JsonValor {
 public:
  enum class Tipo : uint8_t { Vacio, Nulo, Booleano, Numero, Texto, Objeto, Arreglo };
  using Miembro = QPair<QString, JsonValor>;
  class Elementos;
  class Miembros;

  JsonValor() = default;  // the empty marker
  JsonValor(const JsonValor& o);
  JsonValor(JsonValor&& o) noexcept
      : alm_(o.alm_),
        a_(o.a_),
        n_(o.n_),
        tipo_(o.tipo_),
        propio_(o.propio_),
        enPropios_(o.enPropios_),
        clave_(o.clave_) {
    o.olvidar();
  }
  JsonValor& operator=(const JsonValor& o);
  JsonValor& operator=(JsonValor&& o) noexcept {
    if (this == &o) return *this;
    if (propio_) soltar();
    alm_ = o.alm_;
    a_ = o.a_;
    n_ = o.n_;
    tipo_ = o.tipo_;
    propio_ = o.propio_;
    enPropios_ = o.enPropios_;
    clave_ = o.clave_;
    o.olvidar();
    return *this;
  }
  ~JsonValor() {
    if (propio_) soltar();
  }

  static JsonValor nulo();
  static JsonValor booleano(bool b);
  static JsonValor numero(const QString& textoDecimal);  // REQUIRES: reads as a number
  static JsonValor texto(const QString& s);
  static JsonValor objeto();
  static JsonValor arreglo();
  // Containers built elsewhere, taken whole. REQUIRES: the member keys are distinct.
  static JsonValor objeto(QList<Miembro>&& miembros);
  static JsonValor arreglo(QList<JsonValor>&& elementos);

  Tipo tipo() const { return tipo_; }
  bool esVacio() const { return tipo_ == Tipo::Vacio; }
  bool esNulo() const { return tipo_ == Tipo::Nulo; }
  bool esObjeto() const { return tipo_ == Tipo::Objeto; }
  bool esArreglo() const { return tipo_ == Tipo::Arreglo; }
  bool esTexto() const { return tipo_ == Tipo::Texto; }
  bool esNumero() const { return tipo_ == Tipo::Numero; }
  bool esBooleano() const { return tipo_ == Tipo::Booleano; }

  // Scalars as the program's dynamic value: text, Decimal, Boolean, Null or Empty.
  // Objects and lists raise error 13.
  Variant aVariant() const;
  // The value as text (CStr of aVariant): Null raises 94, objects and lists raise 13.
  QString aTexto() const;
  bool valorBooleano() const { return tipo_ == Tipo::Booleano && a_ != 0; }

  // Objects. miembro() returns nullptr when the key is absent; the pointer, like the members
  // seen through miembros(), stays valid while this value lives unchanged. On other kinds of
  // value miembros() and miembro() raise error 13.
  Miembros miembros() const;
  const JsonValor* miembro(const QString& clave) const;
  bool contiene(const QString& clave) const { return miembro(clave) != nullptr; }
  // Adds a member; returns false (and adds nothing) when the key is already present.
  bool agregarMiembro(const QString& clave, JsonValor v);

  // Lists (0-based here), valid while this value lives unchanged. On other kinds of value
  // elementos() raises error 13.
  Elementos elementos() const;
  void agregarElemento(JsonValor v);

  // Members or elements; 0 for scalars.
  int cantidad() const { return esObjeto() || esArreglo() ? static_cast<int>(n_) : 0; }

 private:
  friend class AlmacenJson;

  JsonValor(Tipo tipo, AlmacenJson* almacen, uint32_t a, uint32_t n)
      : alm_(almacen), a_(a), n_(n), tipo_(tipo) {}
  void soltar();
  // After a move: a value that held its store becomes the empty marker.
  void olvidar() {
    if (!propio_) return;
    alm_ = nullptr;
    tipo_ = Tipo::Vacio;
    propio_ = false;
  }
  void tomar(const JsonValor& o);
  QStringView vista() const;       // text or number
  const JsonValor* items() const;  // members or elements
  void hacerPropio();              // before a change: a store of its own, not shared

  AlmacenJson* alm_ = nullptr;  // none for the empty marker, null, Booleans and empty texts
  uint32_t a_ = 0;              // text, number: where it starts; container: its first item; Boolean: 0/1
  uint32_t n_ = 0;              // text, number: its length; container: how many items
  Tipo tipo_ = Tipo::Vacio;
  bool propio_ = false;     // holds a reference to alm_ (the values inside a store do not)
  bool enPropios_ = false;  // the text is in the store's own texts, not in the text read
  uint32_t clave_ = 0;      // as an object's member: its key in the store's keys
};

// The elements of a list, as a read-only array.
class JsonValor::Elementos {
 public:
  Elementos(const JsonValor* primero, qsizetype n) : p_(primero), n_(n) {}
  const JsonValor* begin() const { return p_; }
  const JsonValor* end() const { return p_ + n_; }
  qsizetype size() const { return n_; }
  qsizetype count() const { return n_; }
  bool isEmpty() const { return n_ == 0; }
  const JsonValor& operator[](qsizetype i) const { return p_[i]; }
  const JsonValor& at(qsizetype i) const { return p_[i]; }
  const JsonValor& first() const { return p_[0]; }
  const JsonValor& last() const { return p_[n_ - 1]; }

 private:
  const JsonValor* p_;
  qsizetype n_;
};

// The members of an object in their order, each seen as its key and its value.
class JsonValor::Miembros {
 public:
  struct Vista {
    const QString& first;
    const JsonValor& second;
    operator Miembro() const { return Miembro(first, second); }
  };
  class Iterador {
   public:
    Iterador(const JsonValor* p, const QString* claves) : p_(p), claves_(claves) {}
    Vista operator*() const { return Vista{claves_[p_->clave_], *p_}; }
    Iterador& operator++() {
      ++p_;
      return *this;
    }
    bool operator==(const Iterador& o) const { return p_ == o.p_; }
    bool operator!=(const Iterador& o) const { return p_ != o.p_; }

   private:
    const JsonValor* p_;
    const QString* claves_;
  };

  Miembros(const JsonValor* primero, qsizetype n, const QString* claves)
      : p_(primero), n_(n), claves_(claves) {}
  Iterador begin() const { return Iterador(p_, claves_); }
  Iterador end() const { return Iterador(p_ + n_, claves_); }
  qsizetype size() const { return n_; }
  qsizetype count() const { return n_; }
  bool isEmpty() const { return n_ == 0; }
  Vista operator[](qsizetype i) const { return Vista{claves_[p_[i].clave_], p_[i]}; }
  Vista at(qsizetype i) const { return (*this)[i]; }

 private:
  const JsonValor* p_;
  qsizetype n_;
  const QString* claves_;
};
