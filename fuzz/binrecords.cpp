// The binary records of models and searches. The first byte chooses: a model record; or a
// holder record and the generator tree of a checkpoint over it; or a holder record and one
// constraint record. Labels are numbered by the small database of the seeds.
#include "FuzzDatabase.h"
#include "FuzzSupport.h"

#include "molbase/CException.h"
#include "molbase/Model.h"
#include "tesselgen/CConstraint.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CResHolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  fuzz::SmallDatabase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  const int kind = data[0] % 3;
  try {
    fuzz::InputBuffer bytes(data + 1, size - 1);
    iBinstream in(&bytes);
    if (kind == 0) {
      Model model;
      in >> model;
      model.validate();
    } else {
      CResHolder holder;
      holder.Read(in);
      if (kind == 1)
        DeleteFGTree(ReadFragGen(in, holder));
      else
        delete ReadConstraint(in, holder);
    }
  } catch (const CException&) {
  }
  return 0;
}
