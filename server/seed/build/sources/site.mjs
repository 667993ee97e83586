// Courses, notices, release history and the exam settings. Lesson narrations are spoken by
// espeak-ng into the files under ../media (see make_media.mjs).
export const examSettings = {
  introduction_video: 'exam/introduction.mp4',
  special_reminder: '请在安静的环境中应考，戴好耳机，麦克风距离嘴部约两指。考试开始后不能暂停，每一项限时结束会自动进入下一项。',
  introduction_narration: '欢迎参加普通话水平模拟测试。考试共四项：读单音节字词、读多音节词语、朗读短文和命题说话。每一项开始前会播放提示音，提示音结束后开始录音。请保持环境安静，语速适中，吐字清楚。',
};

export const courses = [
  {
    id: 1, title: '声母发音要领', tags: '推荐,基础', category_name: '语音基础', type: 1, isvideo: 2,
    weight: 90, visits: 1280, introduction: '逐组讲解普通话声母的发音部位和发音方法，配有示范读音。',
    updated: '2026-02-20', cover: { color: '#3a7bd5', text: '声母发音要领' },
    lessons: [
      { title: '双唇音与唇齿音', narration: '双唇音有三个：b、p、m。发音时双唇闭合，再突然打开。唇齿音只有一个 f，发音时上齿轻轻接触下唇。请跟读：八、怕、妈、飞。' },
      { title: '平舌音与翘舌音', narration: '平舌音 z、c、s，舌尖平伸，抵住上齿背。翘舌音 zh、ch、sh、r，舌尖翘起，对着硬腭前部。请跟读：资、知，词、吃，丝、诗。' },
      { title: '鼻音与边音', narration: 'n 是鼻音，气流从鼻腔出来；l 是边音，气流从舌头两边出来。请跟读：男、蓝，年、连，牛、刘。' },
    ],
  },
  {
    id: 2, title: '轻声与儿化', tags: '常考,最新', category_name: '音变', type: 1, isvideo: 1,
    weight: 80, visits: 860, introduction: '讲解轻声词和儿化词的读法，附常考词语跟读。',
    updated: '2026-03-01', cover: { color: '#11998e', text: '轻声与儿化' },
    lessons: [
      { title: '轻声的读法', narration: '轻声不是第五个声调，而是读得又轻又短。常见的轻声词有：桌子、石头、朋友、明白。请跟读。' },
      { title: '儿化的读法', narration: '儿化时，儿不单独成音节，而是让前一个音节的韵母带上卷舌动作。请跟读：花儿、小孩儿、一会儿。' },
    ],
  },
  {
    id: 3, title: '模拟考试全流程指南', tags: '升级版', category_name: '应试指导', type: 2, isvideo: 1,
    weight: 70, visits: 2310, introduction: '从考生登录到命题说话，一步步熟悉机考流程和注意事项。',
    updated: '2026-03-05', cover: { color: '#c0392b', text: '模拟考试指南' },
    lessons: [
      { title: '考前准备与试音', narration: '进入考场后，先核对个人信息，再戴好耳机进行试音。试音时请用平时说话的音量朗读提示句子。' },
      { title: '四项考题的答题要点', narration: '读字词时要一个一个读清楚，不要漏读。朗读短文要自然流畅。命题说话要说满三分钟，不要背稿。' },
    ],
  },
];

export const notices = [
  {
    id: 1, title: '模拟考试新增精简体验卷', created: '2026-03-06 09:00',
    content: '<p>为方便第一次使用的同学熟悉考试流程，试卷库新增<strong>快速体验卷（精简版）</strong>，每一项只需作答几秒钟。</p><p>正式练习请选择完整试卷。</p>',
    attachment: '',
  },
  {
    id: 2, title: '普通话水平测试机考流程说明', created: '2026-02-25 14:30',
    content: '<p>机考共四项：读单音节字词、读多音节词语、朗读短文、命题说话，总时间约 20 分钟。</p><p>详细流程请下载附件查看。</p>',
    attachment: 'notices/exam-guide.txt',
    attachmentText: `普通话水平测试机考流程说明

一、考生登录：核对姓名和准考证号，确认无误后进入考场。
二、试音：戴好耳机，按提示朗读一句话，系统会检查录音音量。
三、读单音节字词：100 个音节，限时 3.5 分钟，横向逐行朗读。
四、读多音节词语：100 个音节，限时 2.5 分钟。
五、朗读短文：限时 4 分钟，注意语速和停顿。
六、命题说话：从两个话题中任选一个，准备 30 秒后说满 3 分钟。

提示：每一项结束后点击“下一题”，不要在录音过程中离开考试窗口。
`,
  },
  {
    id: 3, title: '春季练习打卡活动开始啦', created: '2026-02-10 08:00',
    content: '<p>即日起每天完成一组每日训练即可打卡，连续打卡 7 天可在个人中心查看专属学习报告。</p>',
    attachment: '',
  },
];

export const releases = [
  { id: 1, version: '2.4.0', enforce: 0, date: '2025-09-12', content: '<p>新增每日训练，按易错字词自动组题。</p>' },
  { id: 2, version: '2.5.0', enforce: 1, date: '2025-11-03', content: '<p>评测服务升级，旧版本无法提交录音，请务必更新。</p><p>优化录音上传的稳定性。</p>' },
  { id: 3, version: '2.6.0', enforce: 0, date: '2025-12-18', content: '<p>新增专项练习：按题型选卷，整卷录音由服务端评分。</p>' },
  { id: 4, version: '2.6.1', enforce: 0, date: '2026-01-20', content: '<p>修复部分电脑上麦克风列表为空的问题。</p>' },
  { id: 5, version: '2.7.0', enforce: 0, date: '2026-03-02', content: '<p>新增深色主题和问题反馈；模拟考试结果页新增命题说话 AI 分析。</p>' },
];

export const latestPackages = {
  full_dmg: 'releases/qingchuan-2.7.0.dmg',
  full_exe: 'releases/qingchuan-2.7.0-setup.exe',
};
export const upgradeText = '新版本带来深色主题、问题反馈和命题说话 AI 分析，建议立即更新。';
