// The grey 400 × 225 picture that replaces a cover that cannot be loaded.
const SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="225" viewBox="0 0 400 225">' +
  '<rect width="400" height="225" fill="#c8cdd3"/>' +
  '<text x="200" y="120" fill="#5f6b78" font-size="20" text-anchor="middle" ' +
  'font-family="sans-serif">加载失败</text></svg>'

export const COVER_PLACEHOLDER = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(SVG)}`
