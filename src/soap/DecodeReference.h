// Multi-reference values in a request: an element with href="#id" stands for the element
// that carries id="id", looked up among the children of a root and then of its ancestors.
#pragma once

#include <memory>

#include "xml/XmlNode.h"

namespace norvo {

// The element that `element` refers to through a non-empty "href" attribute (by name or
// local name, any namespace): the first child of `root` with an "id" attribute such that
// "#" + id equals the href, else the first such child of root's parent, and so on up to
// the document. `element` itself when it has no href or nothing matches.
XmlElement& ResolveReference(const XmlElement& root, XmlElement& element);

// The bookkeeping of references while one request is decoded: the ids of an element's
// children are gathered the first time a reference is looked up among them, so that a
// request with many references costs one pass over each element searched, not one pass
// per reference. Without a scope every lookup walks the children. The tree must not change
// while the scope lives, and must outlive it.
class TReferenceIndexScope {
public:
  TReferenceIndexScope();
  ~TReferenceIndexScope();
  TReferenceIndexScope(const TReferenceIndexScope&) = delete;
  TReferenceIndexScope& operator=(const TReferenceIndexScope&) = delete;

  struct Index;

private:
  std::unique_ptr<Index> index_;
  Index* outer_;
};

}  // namespace norvo
