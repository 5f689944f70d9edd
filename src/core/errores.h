// Errors raised to callers, numbered as the point-of-sale program's runtime numbers them
// (6 overflow, 9 out of range, 13 type mismatch, 94 invalid use of Null, 3265 item not found)
// or, for the database, with the engine's own code and message.
#pragma once

#include <QString>
#include <stdexcept>

class ErrorVB : public std::runtime_error {
 public:
  ErrorVB(int numero, const QString& descripcion);
  int numero() const { return numero_; }
  const QString& descripcion() const { return descripcion_; }

 private:
  int numero_;
  QString descripcion_;
};

namespace errores {
constexpr int kSubindiceFueraDeRango = 9;
constexpr int kDesbordamiento = 6;
constexpr int kTiposIncompatibles = 13;
constexpr int kUsoInvalidoDeNull = 94;
constexpr int kElementoNoEncontrado = 3265;

[[noreturn]] void lanzar(int numero, const QString& descripcion = {});
QString descripcionEstandar(int numero);
}  // namespace errores
