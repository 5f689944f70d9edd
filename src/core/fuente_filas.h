// A forward cursor over rows of named fields: what the JSON writer reads. Result sets of the
// database layer implement it; tests may use an in-memory one.
#pragma once

#include <QString>

#include "core/variant.h"

class FuenteFilas {
 public:
  virtual ~FuenteFilas() = default;
  virtual bool eof() const = 0;
  virtual bool bof() const = 0;
  virtual int fieldCount() const = 0;
  virtual QString fieldName(int i) const = 0;
  virtual Variant fieldValue(int i) const = 0;
  virtual void moveNext() = 0;
};
