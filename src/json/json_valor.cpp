#include "json/json_valor.h"

#include "core/conversiones.h"
#include "core/errores.h"

JsonValor JsonValor::nulo() {
  JsonValor v;
  v.tipo_ = Tipo::Nulo;
  return v;
}

JsonValor JsonValor::booleano(bool b) {
  JsonValor v;
  v.tipo_ = Tipo::Booleano;
  v.b_ = b;
  return v;
}

JsonValor JsonValor::numero(const QString& textoDecimal) {
  JsonValor v;
  v.tipo_ = Tipo::Numero;
  v.s_ = vb::normalizarDecimal(textoDecimal);
  return v;
}

JsonValor JsonValor::texto(const QString& s) {
  JsonValor v;
  v.tipo_ = Tipo::Texto;
  v.s_ = s;
  return v;
}

JsonValor JsonValor::objeto() {
  JsonValor v;
  v.tipo_ = Tipo::Objeto;
  v.miembros_ = std::make_shared<QList<Miembro>>();
  return v;
}

JsonValor JsonValor::arreglo() {
  JsonValor v;
  v.tipo_ = Tipo::Arreglo;
  v.elementos_ = std::make_shared<QList<JsonValor>>();
  return v;
}

JsonValor JsonValor::objeto(QList<Miembro>&& miembros) {
  JsonValor v;
  v.tipo_ = Tipo::Objeto;
  v.miembros_ = std::make_shared<QList<Miembro>>(std::move(miembros));
  return v;
}

JsonValor JsonValor::arreglo(QList<JsonValor>&& elementos) {
  JsonValor v;
  v.tipo_ = Tipo::Arreglo;
  v.elementos_ = std::make_shared<QList<JsonValor>>(std::move(elementos));
  return v;
}

Variant JsonValor::aVariant() const {
  switch (tipo_) {
    case Tipo::Vacio: return Variant();
    case Tipo::Nulo: return Variant::nulo();
    case Tipo::Booleano: return Variant(b_);
    case Tipo::Numero: return Variant::decimal(s_);
    case Tipo::Texto: return Variant(s_);
    case Tipo::Objeto:
    case Tipo::Arreglo: break;
  }
  errores::lanzar(errores::kTiposIncompatibles);
}

QString JsonValor::aTexto() const { return vb::CStr(aVariant()); }

const QList<JsonValor::Miembro>& JsonValor::miembros() const {
  if (tipo_ != Tipo::Objeto) errores::lanzar(errores::kTiposIncompatibles);
  return *miembros_;
}

const QList<JsonValor>& JsonValor::elementos() const {
  if (tipo_ != Tipo::Arreglo) errores::lanzar(errores::kTiposIncompatibles);
  return *elementos_;
}

const JsonValor* JsonValor::miembro(const QString& clave) const {
  if (tipo_ != Tipo::Objeto) errores::lanzar(errores::kTiposIncompatibles);
  for (const auto& m : *miembros_)
    if (m.first == clave) return &m.second;
  return nullptr;
}

bool JsonValor::agregarMiembro(const QString& clave, JsonValor v) {
  if (contiene(clave)) return false;
  // Copy on write: values share their containers when copied.
  if (miembros_.use_count() > 1) miembros_ = std::make_shared<QList<Miembro>>(*miembros_);
  miembros_->append(Miembro(clave, std::move(v)));
  return true;
}

void JsonValor::agregarElemento(JsonValor v) {
  if (tipo_ != Tipo::Arreglo) errores::lanzar(errores::kTiposIncompatibles);
  if (elementos_.use_count() > 1) elementos_ = std::make_shared<QList<JsonValor>>(*elementos_);
  elementos_->append(std::move(v));
}

int JsonValor::cantidad() const {
  if (tipo_ == Tipo::Objeto) return static_cast<int>(miembros_->size());
  if (tipo_ == Tipo::Arreglo) return static_cast<int>(elementos_->size());
  return 0;
}
