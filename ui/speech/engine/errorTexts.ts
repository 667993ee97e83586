// Texts of the errors the engine raises itself, in the web view's language.

export interface EngineErrorTexts {
  13000: string
  13002: string
  23110: string
  23121: string
}

const chinese: EngineErrorTexts = {
  13000: '缺少录音权限',
  13002: '启动录音失败',
  23110: '连接超时',
  23121: '参数缺失',
}

// The blanks are part of the texts: "Connection timeout " + "1", "langType" + " parameter missing".
const english: EngineErrorTexts = {
  13000: 'Missing recording permission',
  13002: 'Failed to start recording',
  23110: 'Connection timeout ',
  23121: ' parameter missing',
}

export function errorTextsFor(language: string | undefined): EngineErrorTexts {
  return (language ?? '').toLowerCase().includes('zh') ? chinese : english
}
