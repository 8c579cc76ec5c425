type TP = record X, Y: Integer; end; TQ = record X: Integer; S: String; end;
var p: TP; q: TQ; a: array of TP; k: TClass; c: TComponentClass; o: TComponent; s: TStringList;
procedure Fill(var r: TP); begin with r do begin X := 1; Y := X + 1; end; end;
begin
  with p, q do begin X := 3; S := 'x'; Y := 4; end;
  SetLength(a, 2); with a[1] do X := 5; Fill(a[0]);
  k := TStringList; if k = TStringList then Writeln(k.ClassName);
  c := TComponent; o := c.Create(nil); with o do begin Name := 'n'; Writeln(ClassName); end; o.Free;
  s := TStringList(k.Create); with s do Add('a'); s.Free;
end.
