// Small DOM helpers. Texts from the launcher or its services always go in as text nodes,
// never as markup.

export function $(selector, root = document) {
  return root.querySelector(selector);
}

export function $$(selector, root = document) {
  return Array.from(root.querySelectorAll(selector));
}

// h("div", { class: "card", onclick: fn, dataset: { id: 1 } }, "text", child, [more])
export function h(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === "class") node.className = value;
    else if (key === "dataset") Object.assign(node.dataset, value);
    else if (key.startsWith("on") && typeof value === "function") node.addEventListener(key.slice(2), value);
    else if (key in node && typeof value !== "string") node[key] = value;
    else node.setAttribute(key, value === true ? "" : String(value));
  }
  append(node, children);
  return node;
}

function append(node, children) {
  for (const child of children) {
    if (child === undefined || child === null || child === false) continue;
    if (Array.isArray(child)) append(node, child);
    else node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
}

const SVG = "http://www.w3.org/2000/svg";

// An icon from the sprite in index.html.
export function icon(name, extraClass = "") {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("class", `icon ${extraClass}`.trim());
  svg.setAttribute("aria-hidden", "true");
  const use = document.createElementNS(SVG, "use");
  use.setAttribute("href", `#i-${name}`);
  svg.append(use);
  return svg;
}

export function clear(node) {
  while (node.firstChild) node.firstChild.remove();
  return node;
}

export function show(node, visible = true) {
  node.hidden = !visible;
}

// Pictures may come as https: or data: addresses; the page's policy refuses others, and a
// refused load would only leave an error behind.
export function safeImageUrl(url) {
  if (typeof url !== "string") return null;
  const text = url.trim();
  if (/^https:\/\/[^\s]+$/i.test(text)) return text;
  if (/^data:image\/(png|jpe?g|gif|webp|svg\+xml|avif|bmp)[;,]/i.test(text)) return text;
  return null;
}

// A picture that hides itself (and marks its holder) when it cannot be loaded.
export function picture(url, alt, className) {
  const safe = safeImageUrl(url);
  if (!safe) return null;
  const img = h("img", { class: className, alt: alt || "", decoding: "async", draggable: "false" });
  img.addEventListener("error", () => {
    img.hidden = true;
    if (img.parentElement) img.parentElement.classList.add("no-picture");
  });
  img.src = safe;
  return img;
}

// Text with web links turned into links; `open` receives the address.
export function linkedText(text, open) {
  const out = [];
  const pattern = /\bhttps?:\/\/[^\s<>"')\]]+[^\s<>"')\].,;:!?]/gi;
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > last) out.push(text.slice(last, match.index));
    const url = match[0];
    out.push(
      h("a", {
        href: url,
        class: "link",
        onclick: (event) => {
          event.preventDefault();
          open(url);
        },
      }, url),
    );
    last = match.index + url.length;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

// Paragraphs from a text with blank lines between them; single line breaks stay.
export function paragraphs(text, open) {
  return String(text)
    .replace(/\r\n?/g, "\n")
    .split(/\n{2,}/)
    .map((part) => part.trim())
    .filter(Boolean)
    .map((part) => h("p", {}, linkedText(part, open)));
}
