// Rich text from the server (notices, release notes) is shown as HTML. It
// comes from outside the application, so only formatting survives: no
// scripts, no event handlers, no styles that could cover the window, and
// links and pictures only to web addresses.

const KEEP = new Set([
  'p', 'br', 'hr', 'div', 'span', 'strong', 'b', 'em', 'i', 'u', 's', 'sub', 'sup', 'small', 'mark',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre', 'code', 'ul', 'ol', 'li',
  'table', 'thead', 'tbody', 'tfoot', 'tr', 'th', 'td', 'caption', 'a', 'img', 'figure', 'figcaption',
])

/** Dropped with everything inside them; any other unknown element keeps its text. */
const DROP = new Set([
  'script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'template', 'noscript',
  'form', 'input', 'button', 'select', 'textarea', 'link', 'meta', 'base', 'svg', 'math', 'audio', 'video',
])

const ATTRIBUTES: Record<string, readonly string[]> = {
  a: ['href', 'title'],
  img: ['src', 'alt', 'title', 'width', 'height'],
  td: ['colspan', 'rowspan'],
  th: ['colspan', 'rowspan'],
  ol: ['start'],
}

/** An http(s) or mail address as written, or null for anything else (javascript:, data:, relative). */
export function safeLinkAddress(value: string, allowMail: boolean): string | null {
  const address = value.trim()
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(address)?.[1]?.toLowerCase()
  if (scheme === 'http' || scheme === 'https') return address
  if (allowMail && scheme === 'mailto') return address
  return null
}

function cleanAttributes(element: Element): void {
  const tag = element.tagName.toLowerCase()
  const allowed = ATTRIBUTES[tag] ?? []
  for (const { name, value } of [...element.attributes]) {
    if (!allowed.includes(name)) {
      element.removeAttribute(name)
      continue
    }
    if (name === 'href' || name === 'src') {
      const address = safeLinkAddress(value, name === 'href')
      if (address === null) element.removeAttribute(name)
      else element.setAttribute(name, address)
    }
  }
}

function cleanChildren(parent: Node): void {
  for (const child of [...parent.childNodes]) {
    if (child.nodeType === Node.TEXT_NODE) continue
    if (child.nodeType !== Node.ELEMENT_NODE) {
      child.remove()
      continue
    }
    const element = child as Element
    const tag = element.tagName.toLowerCase()
    if (DROP.has(tag)) {
      element.remove()
      continue
    }
    cleanChildren(element)
    if (KEEP.has(tag)) {
      cleanAttributes(element)
    } else {
      element.replaceWith(...element.childNodes)
    }
  }
}

/** The HTML with only harmless formatting left. */
export function sanitizeHtml(html: string): string {
  if (!html) return ''
  const doc = new DOMParser().parseFromString(html, 'text/html')
  cleanChildren(doc.body)
  return doc.body.innerHTML
}
