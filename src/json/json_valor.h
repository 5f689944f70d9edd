// A value read from JSON text: an object (members in insertion order, keys compared
// case-sensitively), a list (counted from 1 by the program, from 0 here), a text, a number
// (kept exactly as a decimal of up to 28 significant digits), true/false, the null marker,
// or the empty marker (no value: a number that ran to the end of the text, a failed null).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

#include "core/variant.h"

class JsonValor {
 public:
  enum class Tipo { Vacio, Nulo, Booleano, Numero, Texto, Objeto, Arreglo };
  using Miembro = QPair<QString, JsonValor>;

  JsonValor() = default;  // the empty marker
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
  bool valorBooleano() const { return b_; }

  // Objects. miembro() returns nullptr when the key is absent. On other kinds of value
  // miembros() and miembro() raise error 13.
  const QList<Miembro>& miembros() const;
  const JsonValor* miembro(const QString& clave) const;
  bool contiene(const QString& clave) const { return miembro(clave) != nullptr; }
  // Adds a member; returns false (and adds nothing) when the key is already present.
  bool agregarMiembro(const QString& clave, JsonValor v);

  // Lists (0-based here). On other kinds of value elementos() raises error 13.
  const QList<JsonValor>& elementos() const;
  void agregarElemento(JsonValor v);

  int cantidad() const;  // members or elements; 0 for scalars

 private:
  Tipo tipo_ = Tipo::Vacio;
  bool b_ = false;
  QString s_;  // text, or the canonical decimal text of a number
  std::shared_ptr<QList<Miembro>> miembros_;
  std::shared_ptr<QList<JsonValor>> elementos_;
};
