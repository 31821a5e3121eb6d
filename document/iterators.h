// Iterators over the document: a container's children (flat, or descending
// into sub-containers that show their controls), a module's plug and own
// parameters, a container's parameter children, and the dual and empty
// forms that combine them.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace mv {

class CDocOb;
class CUG;
class CContainer;
class generic_parameter;

class Iterator {
 public:
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() const = 0;
  virtual ~Iterator() = default;
};

template <class T>
class GenericIterator : public Iterator {
 public:
  // Null when done.
  virtual T* CurrentItem() const = 0;
};

// Range-for over a GenericIterator: for (CDocOb* o : iterate(it)) ...
template <class T>
class IteratorRange {
 public:
  explicit IteratorRange(GenericIterator<T>& it) : it_(it) {}
  struct Sentinel {};
  class Cursor {
   public:
    explicit Cursor(GenericIterator<T>& it) : it_(&it) {}
    T* operator*() const { return it_->CurrentItem(); }
    Cursor& operator++() {
      it_->Next();
      return *this;
    }
    bool operator!=(Sentinel) const { return !it_->IsDone(); }

   private:
    GenericIterator<T>* it_;
  };
  Cursor begin() {
    it_.First();
    return Cursor(it_);
  }
  Sentinel end() { return {}; }

 private:
  GenericIterator<T>& it_;
};

template <class T>
IteratorRange<T> iterate(GenericIterator<T>& it) {
  return IteratorRange<T>(it);
}
template <class T>
IteratorRange<T> iterate(const std::unique_ptr<GenericIterator<T>>& it) {
  return IteratorRange<T>(*it);
}

// All items of an iterator, in order.
template <class T>
std::vector<T*> collect(GenericIterator<T>& it) {
  std::vector<T*> out;
  for (T* item : iterate(it)) out.push_back(item);
  return out;
}

// A container's children, head to tail.
class it_doc_ob : public GenericIterator<CDocOb> {
 public:
  explicit it_doc_ob(const CContainer* container);
  void First() override { index_ = 0; }
  void Next() override { ++index_; }
  bool IsDone() const override;
  CDocOb* CurrentItem() const override;

 private:
  const CContainer* container_;
  std::size_t index_ = 0;
};

// A container's children in pre-order; a child container is entered (after
// it is yielded) only when its "Show Controls" value is above 0.
class it_imbedded_doc_ob_recursive : public GenericIterator<CDocOb> {
 public:
  explicit it_imbedded_doc_ob_recursive(const CContainer* container);
  void First() override;
  void Next() override;
  bool IsDone() const override { return stack_.empty(); }
  CDocOb* CurrentItem() const override;

 private:
  struct Level {
    const CContainer* container;
    std::size_t index;
  };
  void SkipExhausted();

  const CContainer* root_;
  std::vector<Level> stack_;
};

// The parameter face of a module's plugs in plug order: inputs, parameters,
// and outputs with flag 4.
class it_parameter_cug_plugs : public GenericIterator<generic_parameter> {
 public:
  explicit it_parameter_cug_plugs(const CUG* module);
  void First() override;
  void Next() override;
  bool IsDone() const override;
  generic_parameter* CurrentItem() const override;

 private:
  void Skip();
  const CUG* module_;
  std::size_t index_ = 0;
};

// A module's own parameter list.
class it_parameter_list : public GenericIterator<generic_parameter> {
 public:
  explicit it_parameter_list(const CUG* module);
  void First() override { index_ = 0; }
  void Next() override { ++index_; }
  bool IsDone() const override;
  generic_parameter* CurrentItem() const override;

 private:
  const CUG* module_;
  std::size_t index_ = 0;
};

// A container's children that are parameters (the panel-control modules).
class it_parameter_container : public GenericIterator<generic_parameter> {
 public:
  explicit it_parameter_container(const CContainer* container);
  void First() override;
  void Next() override;
  bool IsDone() const override;
  generic_parameter* CurrentItem() const override;

 private:
  void Skip();
  const CContainer* container_;
  std::size_t index_ = 0;
};

// The first iterator to exhaustion, then the second.
template <class T>
class DualIterator : public GenericIterator<T> {
 public:
  DualIterator(std::unique_ptr<GenericIterator<T>> first, std::unique_ptr<GenericIterator<T>> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  void First() override {
    first_->First();
    second_->First();
    on_second_ = first_->IsDone();
  }
  void Next() override {
    if (!on_second_) {
      first_->Next();
      on_second_ = first_->IsDone();
    } else {
      second_->Next();
    }
  }
  bool IsDone() const override { return on_second_ && second_->IsDone(); }
  T* CurrentItem() const override { return on_second_ ? second_->CurrentItem() : first_->CurrentItem(); }

 private:
  std::unique_ptr<GenericIterator<T>> first_;
  std::unique_ptr<GenericIterator<T>> second_;
  bool on_second_ = false;
};

template <class T>
class EmptyIterator : public GenericIterator<T> {
 public:
  void First() override {}
  void Next() override {}
  bool IsDone() const override { return true; }
  T* CurrentItem() const override { return nullptr; }
};

}  // namespace mv
