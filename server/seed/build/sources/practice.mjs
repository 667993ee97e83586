// Practice-centre papers (fast 5), one list per item type. Poems are public domain; the prose and
// the sample talks were written for this project.
export const practiceClassifies = [
  { id: 11, test_type: 1, title: '平翘舌字' },
  { id: 12, test_type: 1, title: '前后鼻音字' },
  { id: 21, test_type: 2, title: '轻声词语' },
  { id: 22, test_type: 2, title: '儿化词语' },
  { id: 31, test_type: 3, title: '古诗诵读' },
  { id: 32, test_type: 3, title: '散文朗读' },
  { id: 41, test_type: 4, title: '说话范文' },
  { id: 51, test_type: 5, title: '声母辨析' },
  { id: 52, test_type: 5, title: '韵母辨析' },
  { id: 61, test_type: 6, title: '日常用语' },
];

export const practicePapers = [
  {
    title: '平舌音与翘舌音字', test_type: 1, classify_id: 11,
    singles: '资次四字词丝早草洒总从送怎餐三增层僧知吃是纸池诗找吵烧钟虫声真陈神',
  },
  {
    title: '前鼻音与后鼻音字', test_type: 1, classify_id: 12,
    singles: '安帮因英音鹰林灵民名亲清心星恩灯根耕门梦温翁云拥群穷芬风',
  },
  {
    title: '常见轻声词语', test_type: 2, classify_id: 21,
    words: '桌子 杯子 石头 木头 我们 什么 时候 东西 明白 朋友 告诉 认识 休息 喜欢 漂亮 ' +
      '衣服 豆腐 葡萄 萝卜 耳朵 眼睛 尾巴 窗户 钥匙 力气 消息 暖和 便宜 麻烦 晚上',
  },
  {
    title: '常见儿化词语', test_type: 2, classify_id: 22,
    words: '花儿 鸟儿 小孩儿 一会儿 一点儿 好玩儿 聊天儿 冰棍儿 大伙儿 门口儿 ' +
      '小猫儿 手绢儿 纸条儿 树枝儿 脸蛋儿 哪儿 这儿 那儿',
  },
  {
    title: '静夜思', test_type: 3, classify_id: 31, author: '唐·李白',
    text: '床前明月光，疑是地上霜。\n举头望明月，低头思故乡。',
  },
  {
    title: '春晓', test_type: 3, classify_id: 31, author: '唐·孟浩然',
    text: '春眠不觉晓，处处闻啼鸟。\n夜来风雨声，花落知多少。',
  },
  {
    title: '登鹳雀楼', test_type: 3, classify_id: 31, author: '唐·王之涣',
    text: '白日依山尽，黄河入海流。\n欲穷千里目，更上一层楼。',
  },
  {
    title: '山间的小溪', test_type: 3, classify_id: 32,
    text: `山脚下有一条小溪，溪水是从山顶的石缝里流出来的。它不宽，也不深，一眼就能看到水底的卵石。
春天，溪边开满了不知名的野花，蜜蜂在花丛里忙个不停。夏天，孩子们卷起裤腿，在浅水里捉小鱼，笑声一阵比一阵响亮。到了秋天，落叶漂在水面上，像一只只小船，慢慢地[de]向远方驶去。
小溪从来不着急，也从来不停下。遇到石头，它就绕过去；遇到低洼，它就把自己填满再往前走。我常想，人也应该像这条小溪一样，不慌不忙，却一直向前。`,
  },
  {
    title: '我的一位朋友（范文）', test_type: 4, classify_id: 41,
    text: `我说话的题目是《我的一位朋友》。我的这位朋友叫小林，是我上初中时的同桌。他个子不高，戴着一副圆圆的眼镜，说起话来慢条斯理的。
小林最大的特点是做事认真。有一次，我们一起做手工作业，我随便粘[zhān]了几下就想交差，他却坚持把每一条边都对齐。他说，做一件事就要把它做好。这句话我一直记到今天。
后来我们上了不同的高中，可每到周末，我们还会约着去图书馆看书。现在我们都工作了，虽然见面少了，但是遇到高兴的事或者烦心的事，我第一个想告诉的人还是他。我觉得，有这样一位朋友，是我的幸运。`,
  },
  {
    title: '我喜欢的季节（范文）', test_type: 4, classify_id: 41,
    text: `我说话的题目是《我喜欢的季节》。一年四季里，我最喜欢的是秋天。
秋天的天特别高，特别蓝，空气也清爽起来。走在路上，脚下是一层金黄的落叶，踩上去沙沙地[de]响。公园里的桂花开了，老远就能闻到一股甜甜的香味。
秋天也是收获的季节。小时候，我常常跟着爷爷到地里掰玉米、挖红薯，虽然累得[de]满头大汗，心里却特别高兴。晚上，一家人围坐在桌旁，吃着自己种[zhòng]的粮食，那种满足的感觉，我到现在还记得。
所以，每到秋天，我总会找个周末，到郊外走一走，看看田野，也想想过去的日子。`,
  },
  {
    title: '鼻音 n 与边音 l', test_type: 5, classify_id: 51,
    singlePairs: '南蓝 你李 牛刘 年连 女旅 脑老 奶来 内类 农龙 怒路',
  },
  {
    title: '平舌音与翘舌音', test_type: 5, classify_id: 51,
    pairs: '资助 支柱 私人 诗人 自立 智力 栽花 摘花 鱼刺 鱼翅 三哥 山歌 早稻 找到 粗布 初步',
  },
  {
    title: '前鼻韵母与后鼻韵母', test_type: 5, classify_id: 52,
    pairs: '陈旧 成就 人民 人名 金鱼 鲸鱼 开饭 开放 信服 幸福 红心 红星 瓜分 刮风 亲近 清静',
  },
  {
    title: '日常问候语', test_type: 6, classify_id: 61,
    words: '你好 早上好 晚上好 谢谢 不客气 对不起 没关系 请问 再见 欢迎光临 辛苦了 明天见',
  },
  {
    title: '课堂常用语', test_type: 6, classify_id: 61,
    words: '上课 下课 请坐 请举手 打开课本 认真听讲 大声朗读 请跟我读 回答问题 布置作业',
  },
];
