// An in-memory row source for the JSON writer tests and benchmarks.
#pragma once

#include <QList>
#include <QStringList>

#include "core/fuente_filas.h"

// Rows held in lists, with a cursor that starts at row 0 and only moves through moveNext or irA.
// eof is true once the cursor passes the last row; bof is true before row 0 or when there are no
// rows.
class FilasEnMemoria : public FuenteFilas {
 public:
  FilasEnMemoria(QStringList nombres, QList<QList<Variant>> filas) : nombres_(std::move(nombres)), filas_(std::move(filas)) {}

  bool eof() const override { return actual_ >= filas_.size(); }
  bool bof() const override { return actual_ < 0 || filas_.isEmpty(); }
  int fieldCount() const override { return static_cast<int>(nombres_.size()); }
  QString fieldName(int i) const override { return nombres_[i]; }
  Variant fieldValue(int i) const override { return filas_[actual_][i]; }
  void moveNext() override { ++actual_; }

  // Allows any position, including -1, so a test can place the cursor before the first row.
  void irA(qsizetype fila) { actual_ = fila; }
  qsizetype actual() const { return actual_; }

 private:
  QStringList nombres_;
  QList<QList<Variant>> filas_;
  qsizetype actual_ = 0;
};
