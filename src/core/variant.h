// A dynamically typed value, as the point-of-sale program's parameters and fields hold them:
// empty, null, Boolean, 16/32-bit integer, single, double, currency, decimal, date or text.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

enum class TipoVariant { Vacio, Nulo, Booleano, Entero, Largo, Simple, Doble, Moneda, Decimal, Fecha, Texto };

class Variant {
 public:
  Variant() = default;  // empty
  Variant(bool b) : tipo_(TipoVariant::Booleano), i_(b ? 1 : 0) {}
  Variant(int32_t v) : tipo_(TipoVariant::Largo), i_(v) {}
  Variant(float v) : tipo_(TipoVariant::Simple), d_(v) {}
  Variant(double v) : tipo_(TipoVariant::Doble), d_(v) {}
  Variant(const QDateTime& f);
  Variant(const QDate& f);
  Variant(const QString& s) : tipo_(TipoVariant::Texto), s_(s) {}
  Variant(const char* s) : tipo_(TipoVariant::Texto), s_(QString::fromUtf8(s)) {}
  Variant(const char16_t* s) : tipo_(TipoVariant::Texto), s_(QString::fromUtf16(s)) {}

  static Variant nulo();
  static Variant entero(int16_t v);
  // Currency counts ten-thousandths.
  static Variant moneda(int64_t diezmilesimas);
  static Variant monedaDesde(double v);  // rounds to four decimals, halves to even
  // A decimal of up to 28 significant digits, kept exactly as its canonical text
  // ("-12.5", "12345678901234567890"). REQUIRES: the text reads as a number.
  static Variant decimal(const QString& texto);

  TipoVariant tipo() const { return tipo_; }
  bool esVacio() const { return tipo_ == TipoVariant::Vacio; }
  bool esNulo() const { return tipo_ == TipoVariant::Nulo; }
  bool esTexto() const { return tipo_ == TipoVariant::Texto; }
  bool esFecha() const { return tipo_ == TipoVariant::Fecha; }
  bool esNumero() const;  // any of the numeric kinds (not Boolean)

  // Raw access for the kind held; no conversion.
  bool booleano() const { return i_ != 0; }
  int64_t entero64() const { return i_; }  // Entero, Largo, Booleano; Moneda in ten-thousandths
  double doble() const { return d_; }      // Simple, Doble
  const QString& texto() const { return s_; }  // Texto; Decimal's canonical text
  const QDateTime& fecha() const { return f_; }

  // The program's text form of the value (CStr). Null raises error 94; empty gives "".
  QString aTexto() const;

  // Same kind and same value (texts compared exactly).
  bool operator==(const Variant& o) const;
  bool operator!=(const Variant& o) const { return !(*this == o); }

 private:
  TipoVariant tipo_ = TipoVariant::Vacio;
  int64_t i_ = 0;
  double d_ = 0;
  QString s_;
  QDateTime f_;
};
