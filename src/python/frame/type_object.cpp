// Type objects: built once per class from its row and its member blocks, then filled with the
// class attributes.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "error/fault.hpp"
#include "python/frame/class_state.hpp"
#include "python/frame/members.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::frame {
namespace {

std::string quoted(const char* name) { return std::string("`") + name + "`"; }

// ---- gathering ---------------------------------------------------------------------------------

// The class's blocks in gathering order: the intrinsic block, then the registry from its head
// (the block registered last first).
template <class Visit>
void for_each_block(const ClassState& cls, Visit&& visit) {
  visit(*cls.binding->intrinsic);
  for (const MemberBlock* block = cls.registry.load(std::memory_order_acquire); block != nullptr;
       block = block->next) {
    visit(*block);
  }
}

// The entry point of a method or slot as the block decides: guarded or not.
AnyFunction entry_point(AnyFunction function, AnyFunction guarded_function, bool guarded, const char* name) {
  if (!guarded) return function;
  TESSARO_CHECK(guarded_function != nullptr, "member " + quoted(name) + " has no guarded entry point");
  return guarded_function;
}

MemberEntry resolved(const MemberEntry& entry) {
  if (entry.kind != MemberKind::Deferred) return entry;
  MemberEntry produced = reinterpret_cast<DeferredFunction>(entry.function)();
  TESSARO_CHECK(produced.kind != MemberKind::Deferred, "a deferred member entry produced another deferred entry");
  return produced;
}

struct PropertyFunctions {
  GetterFunction get = nullptr;
  SetterFunction set = nullptr;
  bool get_guarded = false;
  bool set_guarded = false;
};

PyObject* property_get(PyObject* self, void* closure) {
  auto* functions = static_cast<const PropertyFunctions*>(closure);
  auto work = [&] { return functions->get(self); };
  return functions->get_guarded ? guarded_trampoline<PyObject*>(nullptr, work) : trampoline<PyObject*>(nullptr, work);
}

int property_set(PyObject* self, PyObject* value, void* closure) {
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
    return -1;
  }
  auto* functions = static_cast<const PropertyFunctions*>(closure);
  auto work = [&] { return functions->set(self, value); };
  return functions->set_guarded ? guarded_trampoline<int>(-1, work) : trampoline<int>(-1, work);
}

// Integer indexing of a class with mapping slots goes through those slots.
PyObject* sequence_item(PyObject* self, Py_ssize_t index) {
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return nullptr;
  PyObject* item = Py_TYPE(self)->tp_as_mapping->mp_subscript(self, key);
  python_code::drop_own(key);
  return item;
}

int sequence_assign(PyObject* self, Py_ssize_t index, PyObject* value) {
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return -1;
  int status = Py_TYPE(self)->tp_as_mapping->mp_ass_subscript(self, key, value);
  python_code::drop_own(key);
  return status;
}

// The tables a type object refers to for the rest of the process.
struct TypeTables {
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getsets;
  std::vector<PropertyFunctions> properties;
};

struct PendingProperty {
  const char* name;
  const char* doc;
  PropertyFunctions functions;
};

// What the class's blocks give its type: the slots, the tables of methods and properties, and the
// slots that decide others.
struct Gathered {
  std::unique_ptr<TypeTables> tables = std::make_unique<TypeTables>();
  std::vector<PendingProperty> properties;
  std::vector<PyType_Slot> slots;
  bool has_new = false;
  bool has_subscript = false;
  bool has_assign_subscript = false;
};

void check_unique_name(const ClassRow& row, const TypeTables& tables, const char* name) {
  for (const PyMethodDef& method : tables.methods) {
    TESSARO_CHECK(std::strcmp(method.ml_name, name) != 0,
                  "member " + quoted(name) + " of class " + quoted(row.name()) + " is declared twice");
  }
}

void add_slot(const ClassRow& row, Gathered& out, const SlotEntry& entry, bool guarded) {
  TESSARO_CHECK(entry.slot != Py_tp_dealloc && entry.slot != Py_tp_traverse && entry.slot != Py_tp_clear &&
                    entry.slot != Py_tp_alloc && entry.slot != Py_tp_free,
                "class " + quoted(row.name()) + " declares a slot that the object layout owns");
  for (const PyType_Slot& seen : out.slots) {
    TESSARO_CHECK(seen.slot != entry.slot, "class " + quoted(row.name()) + " declares a slot twice");
  }
  out.slots.push_back(
      {entry.slot, reinterpret_cast<void*>(entry_point(entry.function, entry.guarded, guarded, row.name()))});
  out.has_new |= entry.slot == Py_tp_new;
  out.has_subscript |= entry.slot == Py_mp_subscript;
  out.has_assign_subscript |= entry.slot == Py_mp_ass_subscript;
}

// A getter and a setter of one name form one property, documented by whichever comes first.
void add_property_half(std::vector<PendingProperty>& properties, const MemberEntry& entry, bool guarded) {
  PendingProperty* property = nullptr;
  for (PendingProperty& known : properties) {
    if (std::strcmp(known.name, entry.name) == 0) property = &known;
  }
  if (property == nullptr) property = &properties.emplace_back(PendingProperty{entry.name, entry.doc, {}});
  if (entry.kind == MemberKind::Getter) {
    TESSARO_CHECK(property->functions.get == nullptr, "property " + quoted(entry.name) + " has two getters");
    property->functions.get = reinterpret_cast<GetterFunction>(entry.function);
    property->functions.get_guarded = guarded;
  } else {
    TESSARO_CHECK(property->functions.set == nullptr, "property " + quoted(entry.name) + " has two setters");
    property->functions.set = reinterpret_cast<SetterFunction>(entry.function);
    property->functions.set_guarded = guarded;
  }
}

void add_member(const ClassRow& row, Gathered& out, const MemberEntry& entry, bool guarded) {
  switch (entry.kind) {
    case MemberKind::ClassMethod:
    case MemberKind::StaticMethod:
    case MemberKind::Method:
      check_unique_name(row, *out.tables, entry.name);
      out.tables->methods.push_back(
          {entry.name, reinterpret_cast<PyCFunction>(entry_point(entry.function, entry.guarded, guarded, entry.name)),
           entry.flags, entry.doc});
      break;
    case MemberKind::Getter:
    case MemberKind::Setter:
      add_property_half(out.properties, entry, guarded);
      break;
    case MemberKind::ClassAttribute:
      break;  // set once the type exists
    case MemberKind::Deferred:
      break;  // resolved by the caller
  }
}

// The slots and members of every block of the class, in gathering order, after its docstring.
Gathered gather(ClassState& cls) {
  const ClassRow& row = *cls.row;
  Gathered out;
  if (row.doc[0] != '\0') out.slots.push_back({Py_tp_doc, const_cast<char*>(row.doc)});
  for_each_block(cls, [&](const MemberBlock& block) {
    const bool guarded = block.guarded(cls);
    for (const SlotEntry& entry : block.slots) add_slot(row, out, entry, guarded);
    for (const MemberEntry& declared : block.members) add_member(row, out, resolved(declared), guarded);
  });
  return out;
}

// The method and property tables, ended, as slots.
void add_tables(const ClassRow& row, Gathered& gathered) {
  TypeTables& tables = *gathered.tables;
  for (const PendingProperty& property : gathered.properties) check_unique_name(row, tables, property.name);
  if (!tables.methods.empty()) {
    tables.methods.push_back({nullptr, nullptr, 0, nullptr});
    gathered.slots.push_back({Py_tp_methods, tables.methods.data()});
  }
  if (!gathered.properties.empty()) {
    tables.properties.reserve(gathered.properties.size());
    for (const PendingProperty& property : gathered.properties) {
      PropertyFunctions& functions = tables.properties.emplace_back(property.functions);
      tables.getsets.push_back({property.name, functions.get != nullptr ? property_get : nullptr,
                                functions.set != nullptr ? property_set : nullptr, property.doc, &functions});
    }
    tables.getsets.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    gathered.slots.push_back({Py_tp_getset, tables.getsets.data()});
  }
}

// The slots the class does not declare itself: integer indexing over its mapping slots, its base,
// and those of the object layout; then the end of the list.
void add_derived_slots(const ClassState& cls, Gathered& gathered, PyTypeObject* base) {
  std::vector<PyType_Slot>& slots = gathered.slots;
  if (gathered.has_subscript) slots.push_back({Py_sq_item, reinterpret_cast<void*>(sequence_item)});
  if (gathered.has_assign_subscript) slots.push_back({Py_sq_ass_item, reinterpret_cast<void*>(sequence_assign)});
  if (base != nullptr) slots.push_back({Py_tp_base, base});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(cls.binding->dealloc)});
  if (cls.binding->traverse != nullptr) {
    slots.push_back({Py_tp_traverse, reinterpret_cast<void*>(cls.binding->traverse)});
    slots.push_back({Py_tp_clear, reinterpret_cast<void*>(cls.binding->clear)});
  }
  slots.push_back({0, nullptr});
}

unsigned int type_flags(const ClassState& cls, bool has_new) {
  unsigned long flags = Py_TPFLAGS_DEFAULT;
  if (cls.row->subclassable) flags |= Py_TPFLAGS_BASETYPE;
  if (cls.binding->traverse != nullptr) flags |= Py_TPFLAGS_HAVE_GC;
  // Without a constructor of its own the class would inherit `object.__new__`.
  if (!has_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  return static_cast<unsigned int>(flags);
}

// A new type object, or null with the interpreter's error.
PyTypeObject* build_type_object(ClassState& cls) {
  const ClassRow& row = *cls.row;
  TESSARO_CHECK(cls.binding != nullptr, "class " + quoted(row.name()) + " has no definition");

  PyTypeObject* base = nullptr;
  if (row.base != nullptr) base = type_object(*row.base);

  Gathered gathered = gather(cls);
  add_tables(row, gathered);
  add_derived_slots(cls, gathered, base);
  TESSARO_CHECK(gathered.has_new == row.constructor,
                "class " + quoted(row.name()) + (row.constructor ? " lacks its constructor" : " has no constructor"));

  PyType_Spec spec{row.type_name, static_cast<int>(cls.binding->basic_size), 0, type_flags(cls, gathered.has_new),
                   gathered.slots.data()};
  PyObject* type = PyType_FromSpec(&spec);
  if (type == nullptr) return nullptr;
  gathered.tables.release();  // referred to by the type object, which lives for the process
  return reinterpret_cast<PyTypeObject*>(type);
}

// ---- class attributes --------------------------------------------------------------------------

// The classes whose attributes a thread is computing, with that thread.
std::mutex filling_mutex;
std::vector<std::pair<const ClassState*, unsigned long>> filling_threads;

// Adds the current thread as filling `cls`; false when it is filling it already.
bool start_filling(const ClassState& cls, unsigned long thread) {
  std::lock_guard lock(filling_mutex);
  for (const auto& [state, filler] : filling_threads) {
    if (state == &cls && filler == thread) return false;
  }
  filling_threads.emplace_back(&cls, thread);
  return true;
}

// Removes `thread` (or, with thread 0, every thread) from the fillers of `cls`.
void stop_filling(const ClassState& cls, unsigned long thread) noexcept {
  std::lock_guard lock(filling_mutex);
  std::erase_if(filling_threads,
                [&](const auto& filler) { return filler.first == &cls && (thread == 0 || filler.second == thread); });
}

struct FillingScope {
  const ClassState& cls;
  unsigned long thread;
  ~FillingScope() { stop_filling(cls, thread); }
};

// Sets the class attributes on the type; false with the error set.
bool fill_attributes(ClassState& cls) {
  const char* name = cls.row->name();
  const unsigned long thread = PyThread_get_thread_ident();
  if (!start_filling(cls, thread)) return true;  // asked again while filling: the type as it is
  FillingScope scope{cls, thread};

  std::vector<std::pair<const char*, PyRef>> values;
  bool failed = false;
  for_each_block(cls, [&](const MemberBlock& block) {
    const bool guarded = block.guarded(cls);
    for (const MemberEntry& declared : block.members) {
      if (failed) return;
      const MemberEntry entry = resolved(declared);
      if (entry.kind != MemberKind::ClassAttribute) continue;
      auto factory = reinterpret_cast<ClassAttributeFactory>(entry.function);
      PyRef value = PyRef::steal(guarded ? guarded_trampoline<PyObject*>(nullptr, factory) : factory());
      if (!value) {
        chain_runtime_error("An error occurred while initializing `" + std::string(name) + "." + entry.name + "`");
        failed = true;
        return;
      }
      values.emplace_back(entry.name, std::move(value));
    }
  });
  if (failed) return false;

  // Another thread may have finished while this one computed its values.
  if (cls.attributes_filled) return true;
  for (const auto& [attribute, value] : values) {
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(cls.type), attribute, value.get()) < 0) {
      chain_runtime_error("An error occurred while initializing `" + std::string(name) + ".__dict__`");
      return false;
    }
  }
  stop_filling(cls, 0);
  cls.attributes_filled = true;
  cls.ready.store(cls.type, std::memory_order_release);
  return true;
}

// The type object, or null with RuntimeError "An error occurred while initializing class {}".
PyTypeObject* get_type_object(ClassState& cls) {
  if (PyTypeObject* type = cls.ready.load(std::memory_order_acquire)) return type;
  if (cls.type == nullptr) {
    PyTypeObject* built = build_type_object(cls);
    if (built == nullptr) {
      chain_runtime_error(std::string("An error occurred while initializing class ") + cls.row->name());
      return nullptr;
    }
    // Building may let the interpreter lock go; a type stored meanwhile stays.
    if (cls.type == nullptr) {
      cls.type = built;
    } else {
      python_code::drop_own(reinterpret_cast<PyObject*>(built));
    }
  }
  if (!cls.attributes_filled && !fill_attributes(cls)) {
    chain_runtime_error(std::string("An error occurred while initializing class ") + cls.row->name());
    return nullptr;
  }
  return cls.type;
}

}  // namespace

PyTypeObject* type_object_slow(ClassState& cls) {
  if (PyTypeObject* type = get_type_object(cls)) return type;
  python_code::write_unraisable(nullptr);
  tessaro_error::raise_fault("failed to create type object for " + quoted(cls.row->name()));
}

PyTypeObject* type_object_at_startup(ClassState& cls) { return get_type_object(cls); }

}  // namespace tessaro_python::frame
