// Multi-reference values in a request: an element with href="#id" stands for the element
// that carries id="id", looked up among the children of a root and then of its ancestors.
#pragma once

#include "xml/XmlNode.h"

namespace norvo {

// The element that `element` refers to through a non-empty "href" attribute (by name or
// local name, any namespace): the first child of `root` with an "id" attribute such that
// "#" + id equals the href, else the first such child of root's parent, and so on up to
// the document. `element` itself when it has no href or nothing matches.
XmlElement& ResolveReference(const XmlElement& root, XmlElement& element);

}  // namespace norvo
